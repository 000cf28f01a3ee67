#!/usr/bin/env bash
# The GUI suites act on the console only as a user's hands do, through tests/support/hands.h: this
# lists every place in them that acts another way (focus set in code, events sent to a widget
# directly, rows picked or sliders moved through their API, dialogs closed by invoking a slot).
# Queries are free; setting up a case (sim data, the starting page) is too.
#   check-hands.sh [ROOT]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
patterns=(
    'setFocus\('                                  # the keyboard goes where a click or Tab puts it
    'QTest::(mouse|key|touch)[A-Za-z]*\('         # events straight to a widget, past hit testing
    'QTest::sendKeyEvent|QTest::simulateEvent'
    '(QCoreApplication|QApplication|QGuiApplication)::(sendEvent|postEvent)\('
    'typeText\(|retype\(|typing\.h'               # the old typing helpers
    'setSliderPosition\(|triggerAction\('         # a slider is dragged by its handle
    'setCurrentIndex\(|setCurrentRow\(|selectionModel\(\)->select|setCurrentText\('   # rows and items are clicked
    'setDateTime\(|setSelectedDate\('             # a day is clicked or keyed in its picker
    'invokeMethod\([^)]*"(accept|reject|click|animateClick|done)"'                   # buttons are pressed
    '->click\(\)|animateClick\(|->toggle\(\)|->setChecked\('
)
status=0
for pattern in "${patterns[@]}"; do
    if found=$(grep -nE -- "$pattern" "$root"/tests/gui/*.cpp "$root"/tests/wayland/*.cpp 2>/dev/null); then
        echo "$found" | sed "s|^$root/||"
        status=1
    fi
done
if [ $status -ne 0 ]; then
    echo "FAIL: the lines above act on the console without going through the window (tests/support/hands.h)"
else
    echo "PASS: the GUI suites act only through the window"
fi
exit $status
