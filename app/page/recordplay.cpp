/*
 * Plays one group's recording of a day, marks who is speaking, and saves the audio as AMR or WAV.
 * The session begins first, then the group's device names are requested, and the fetch starts once
 * that request is answered, so the names are there when the talks are listed. Stage changes drive
 * the toasts and fill the talk list, filter, legend and slider bands. Presses, drags, keys and
 * chosen talks all go to the PlaybackSession, whose signals redraw the controls. Positions are
 * milliseconds in the session and slider, while talks, bands and WAV ranges count blocks.
 */
#include "recordplay.h"

#include "audioplayer.h"
#include "common.h"
#include "groupcalls.h"
#include "lists/talkdelegate.h"
#include "lists/talklistmodel.h"
#include "lists/talklistview.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "playbacksession.h"
#include "recording.h"
#include "records.h"
#include "saveas.h"
#include "shortcuts.h"
#include "talks.h"
#include "toast.h"
#include "ui/flowlayout.h"
#include "ui/hyperlinktext.h"
#include "ui/labels.h"
#include "ui/layouts.h"
#include "ui/mybutton.h"
#include "ui/mycirclebutton.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/roundedpanel.h"
#include "ui/seekslider.h"
#include "wavsave.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace {

// Long enough to stay up for the whole step it announces; hidden when the step ends.
constexpr int stepToastSeconds = 60;
// The download's toast takes every press while it is up, so it lasts only as long as the download
// keeps moving: each report renews it, and a stalled transfer frees the page long before it times
// out.
constexpr int downloadToastSeconds = 5;
constexpr int buttonSize = 64;
// The slider counts milliseconds; the keys step by what a seek can reach.
constexpr int keyStepMs = 1000;
// Both steps are multiples of 1000, so a step loses nothing when _dragTo() and _dragEnd() cut the
// position to whole seconds.
constexpr int pageStepMs = 10000;
// Shared by the speaker line, the controls and the talk panel, which keeps them in one column.
constexpr int controlsWidth = 520;
constexpr int swatchSize = 12;

const QString conversionFailed = QStringLiteral("000000000 -> ");
const QString playerFailed = QStringLiteral("1111111111111 -> ");

// An argument of another type, or none, gives a default REC_ITEM, so the page can be built
// whatever the route carried.
REC_ITEM itemOf(const RouteRequest &request)
{
    const QVariant &argument = request.argument();
    return argument.metaType() == QMetaType::fromType<REC_ITEM>() ? argument.value<REC_ITEM>() : REC_ITEM();
}

QPixmap buttonImage(const char *asset, bool enabled)
{
    const QPixmap image = Pixmaps::toHeight(QString::fromLatin1(asset), buttonSize, qApp->devicePixelRatio());
    return Common::getGreyWidget(image, !enabled);
}

class RecordPlayPageState : public BasePageWidgetState
{
public:
    // The widgets are laid out before the session's signals are connected, because the handlers
    // use them without null checks.
    explicit RecordPlayPageState(BasePageWidget *page)
        : BasePageWidgetState(page), m_item(itemOf(request())), m_session(m_item, &AudioPlayers::factory),
          m_body(new QWidget(page))
    {
        setLoadSucess();
        _layout();
        QObject::connect(&m_session, &PlaybackSession::stageChanged, this,
                         [this](PlaybackSession::Stage stage) { _onStage(stage); });
        QObject::connect(&m_session, &PlaybackSession::downloadProgress, this, [](int percent) {
            // Only %1 is a place marker; the last percent sign stays as text, so 42 gives " 42%".
            Toast::show(Messages::tr(QStringLiteral("download")) + QStringLiteral(" %1%").arg(percent),
                        downloadToastSeconds);
        });
        QObject::connect(&m_session, &PlaybackSession::playerChanged, this, [this] { _onPlayer(); });
        QObject::connect(&m_session, &PlaybackSession::positionChanged, this, [this] { _onPosition(); });
        QObject::connect(&m_session, &PlaybackSession::playerFailed, this,
                         [](const QString &text) { Toast::show(playerFailed + text, 2); });
    }

    ~RecordPlayPageState() override
    {
        // Leaving mid-way takes its step's toast along; the transfer ends with the session.
        if (m_session.preparing())
            Toast::hide();
    }

protected:
    // Sets whatever depends on the language or on the session; _layout() leaves those texts empty.
    // It may run at any stage, so it must cope with a recording that has no blocks yet.
    void build() override
    {
        title = Messages::tr(QStringLiteral("recplay"));
        m_noSound->setText(Messages::tr(QStringLiteral("no_sound_device")));
        // QSlider counts in int, so the 64-bit length is capped at 2147483647 ms, about 24.8 days.
        // One day is 86400000 ms and fits.
        const int maximum =
            int(qMin<qint64>(m_session.recording().lengthMs(), std::numeric_limits<int>::max()));
        m_slider->setMaximum(maximum);
        m_slider->setAccessibleName(Messages::tr(QStringLiteral("playback_pos")));
        m_total->setText(m_session.totalText());
        m_saveWav->setText(QStringLiteral(">> ") + Messages::tr(QStringLiteral("save_wav")) +
                           QStringLiteral(" >> "));
        m_saveTalkWav->setText(QStringLiteral(">> ") + Messages::tr(QStringLiteral("save_talk_wav")) +
                               QStringLiteral(" >> "));
        m_saveTalkWav->setVisible(m_selectedTalk.has_value());
        // Must follow setMaximum(), as the handle is bounded by the slider's current maximum.
        _drawPosition();
        _drawPlayer();
        _buildTalks();
        body = m_body;
    }

    void initState() override
    {
        // Playback is stopped before the page is allowed to go.
        beforeBack = [this](std::function<void()> proceed) {
            m_session.stop();
            proceed();
        };
        Common::delayRun(this, [this] { _prepare(); });
    }

private:
    // Runs once, from the constructor. It creates the widgets that build() and the signal handlers
    // later fill.
    void _layout()
    {
        // The player at the top as it always was; the talks take the height it leaves.
        auto *outer = new QVBoxLayout(m_body);
        outer->setContentsMargins(0, 0, 0, 24);
        outer->setSpacing(8);
        auto *player = new QWidget;
        outer->addWidget(player);

        auto *column = new QVBoxLayout(player);
        column->setContentsMargins(24, 32, 24, 0);
        column->setSpacing(8);
        column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const auto centred = [column](QWidget *widget, const char *name) {
            widget->setObjectName(QLatin1String(name));
            column->addWidget(widget, 0, Qt::AlignHCenter);
        };
        centred(plainLabel(m_item.name, 30, Palette::darkText), "groupName");
        centred(plainLabel(m_item.date, 14, Palette::grey), "recordDate");
        m_speaker = plainLabel(QString(), 14, Palette::red);
        // As wide as the controls: the line changes with every talk, and its width must not lag.
        m_speaker->setFixedWidth(controlsWidth);
        m_speaker->setAlignment(Qt::AlignCenter);
        centred(m_speaker, "speaker");
        m_noSound = plainLabel(QString(), 12, Palette::grey);
        m_noSound->setFixedWidth(controlsWidth);
        m_noSound->setAlignment(Qt::AlignCenter);
        m_noSound->setWordWrap(true);
        // Hidden until _drawPlayer() finds the session silent.
        m_noSound->hide();
        centred(m_noSound, "noSound");
        column->addSpacing(16);

        auto *controls = new QWidget;
        controls->setFixedWidth(controlsWidth);
        auto *inner = new QVBoxLayout(controls);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(8);
        inner->addWidget(_sliderBox());
        inner->addWidget(_legend());
        auto *times = new QHBoxLayout;
        m_position = plainLabel(QString(), 14, Palette::darkText);
        m_position->setObjectName(QStringLiteral("position"));
        m_total = plainLabel(QString(), 14, Palette::darkText);
        m_total->setObjectName(QStringLiteral("total"));
        times->addWidget(m_position);
        times->addStretch(1);
        times->addWidget(m_total);
        inner->addLayout(times);
        inner->addSpacing(8);
        inner->addLayout(_buttons());
        inner->addSpacing(8);
        auto *saveAs = new HyperlinkText(QStringLiteral(">> Save as Audio File >> "), [this] { _saveAs(); });
        saveAs->setObjectName(QStringLiteral("saveAs"));
        m_saveWav = new HyperlinkText(QString(), [this] {
            // Block 0 with the full count is the whole recording. The count is read at the press,
            // since there are no blocks to count when the link is made.
            _saveWav(0, m_session.recording().blockCount(), WavSave::fileNameFor(m_item.name, m_item.date));
        });
        m_saveWav->setObjectName(QStringLiteral("saveWav"));
        m_saveWav->setAccessibleNameKey(QStringLiteral("save_wav"));
        // The talk last chosen in the list, beside the whole day.
        m_saveTalkWav = new HyperlinkText(QString(), [this] {
            if (!m_selectedTalk)
                return;
            // The text becomes part of a file name, where Windows allows no colon: a start of
            // 08:15:30 would become 081530.
            const QString start = m_selectedTalk->startText().remove(u':');
            _saveWav(m_selectedTalk->firstBlock, m_selectedTalk->blockCount,
                     WavSave::fileNameFor(m_item.name, m_item.date + u'-' + start));
        });
        m_saveTalkWav->setObjectName(QStringLiteral("saveTalkWav"));
        m_saveTalkWav->setAccessibleNameKey(QStringLiteral("save_talk_wav"));
        // Its line is kept while it is hidden, so that choosing a talk moves nothing.
        QSizePolicy keepLine = m_saveTalkWav->sizePolicy();
        keepLine.setRetainSizeWhenHidden(true);
        m_saveTalkWav->setSizePolicy(keepLine);
        m_saveTalkWav->hide();
        // The talk's link on a line above the day's two: the three side by side are wider than the
        // controls, and a link cut short no longer says what it saves.
        auto *talkLinks = new QHBoxLayout;
        talkLinks->addStretch(1);
        talkLinks->addWidget(m_saveTalkWav);
        inner->addLayout(talkLinks);
        auto *links = new QHBoxLayout;
        links->setSpacing(24);
        links->addStretch(1);
        links->addWidget(m_saveWav);
        links->addWidget(saveAs);
        inner->addLayout(links);
        column->addWidget(controls, 0, Qt::AlignHCenter);
        outer->addWidget(_talksPanel(), 1, Qt::AlignHCenter);
    }

    QWidget *_legend()
    {
        m_legend = new QWidget;
        m_legend->setObjectName(QStringLiteral("legend"));
        // The layout installs itself on m_legend through its parent argument; _showTalks() reaches
        // it again with m_legend->layout().
        new FlowLayout(12, m_legend);
        return m_legend;
    }

    QWidget *_talksPanel()
    {
        auto *panel = new QWidget;
        panel->setFixedWidth(controlsWidth);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *filterRow = new QHBoxLayout;
        m_speakerFilter = new QComboBox;
        m_speakerFilter->setObjectName(QStringLiteral("speakerFilter"));
        m_speakerFilter->setMinimumWidth(200);
        // Entry 0 stands for all speakers. It carries no data, which _filterBy() reads as no
        // filter, and _buildTalks() gives it its text. It must be added before the connection
        // below: the first entry of an empty combo box changes the current index, and _filterBy()
        // would then run while m_talkModel is still null.
        m_speakerFilter->addItem(QString());
        QObject::connect(m_speakerFilter, &QComboBox::currentIndexChanged, this,
                         [this](int index) { _filterBy(index); });
        filterRow->addWidget(m_speakerFilter);
        filterRow->addStretch(1);
        MyButtonOptions look;
        look.height = 32;
        look.padding = {12, 0, 12, 0};
        m_nextTalk = new MyButton(
            QString(), [this] { _playNextTalk(); }, look);
        m_nextTalk->setObjectName(QStringLiteral("nextTalk"));
        Shortcuts::bind(Shortcuts::Id::NextTalk, m_nextTalk, [this] { _playNextTalk(); });
        // Going back has no button, so its key is bound to the page.
        Shortcuts::bind(Shortcuts::Id::PreviousTalk, page(), [this] { _playPreviousTalk(); });
        filterRow->addWidget(m_nextTalk);
        column->addLayout(filterRow);

        m_talkModel = new TalkListModel(this);
        m_talkList = new TalkListView;
        m_talkList->setObjectName(QStringLiteral("talkList"));
        m_talkList->setModel(m_talkModel);
        m_talkList->setItemDelegate(new TalkDelegate(m_talkList));
        // The row counts only the talks the filter shows, so the talk is looked up with talkAt()
        // and not by indexing talks().
        QObject::connect(m_talkList, &TalkListView::chosen, this,
                         [this](int row) { _playTalk(m_talkModel->talkAt(row)); });
        column->addWidget(m_talkList, 1);
        return panel;
    }

    QWidget *_sliderBox()
    {
        auto *box = new RoundedPanel(Palette::lightGrey, CornerRadii::all(8));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 12, 8);
        // Milliseconds, so that a drag shows the exact value it is at.
        m_slider = new SeekSlider;
        m_slider->setObjectName(QStringLiteral("slider"));
        // Nothing can be sought until build() sets a maximum from the recording's length.
        m_slider->setRange(0, 0);
        m_slider->setSingleStep(keyStepMs);
        m_slider->setPageStep(pageStepMs);
        QObject::connect(m_slider, &QSlider::sliderPressed, this, [this] { _dragStart(); });
        QObject::connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { _dragTo(value); });
        QObject::connect(m_slider, &QSlider::sliderReleased, this, [this] { _dragEnd(m_slider->value()); });
        // This one also fires during a drag, which _stepped() filters out. setValue(), as
        // _drawPosition() calls it with the handle up, emits none of these four signals, so
        // playback moving the handle cannot turn into a seek.
        QObject::connect(m_slider, &QSlider::actionTriggered, this, [this](int action) { _stepped(action); });
        row->addWidget(m_slider);
        return box;
    }

    QHBoxLayout *_buttons()
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(24);
        row->addStretch(1);
        // The image pointer is taken by reference, so the member passed in receives the label and
        // _drawPlayer() can change its picture later. The name serves as object name and as key of
        // the accessible name.
        const auto button = [row](QLabel *&image, const char *name, std::function<void()> action) {
            image = new QLabel;
            auto *made =
                new MyCircleButton(image, std::move(action), MyCircleButtonOptions{{}, true, buttonSize});
            made->setObjectName(QLatin1String(name));
            made->setAccessibleNameKey(QLatin1String(name));
            row->addWidget(made);
            return made;
        };
        m_play = button(m_playImage, "play", [this] { _setPlaying(true); });
        m_pause = button(m_pauseImage, "pause", [this] { _setPlaying(false); });
        // One key for both: it plays what is paused and pauses what plays.
        Shortcuts::bind(Shortcuts::Id::PlayPause, page(), [this] {
            // _drawPlayer() enables at most one of the two buttons. Before the download is done
            // neither is enabled, and the key does nothing.
            if (!m_play->isDisabled())
                _setPlaying(true);
            else if (!m_pause->isDisabled())
                _setPlaying(false);
        });
        row->addStretch(1);
        return row;
    }

    // Play or pause as pressed; the buttons show it at once.
    void _setPlaying(bool playing) { m_session.setPlaying(playing); }

    // If begin() returns false the chain ends here: no names are requested and nothing is fetched.
    void _prepare()
    {
        Toast::show(Messages::tr(QStringLiteral("download")), downloadToastSeconds);
        if (m_session.begin())
            _loadSpeakers();
    }

    void _loadSpeakers()
    {
        GroupCalls::getPocDeviceListInGroup<SIMPLE_DEVICE>(m_item.gid, std::nullopt, this,
                                                           [this](const Answer<QList<SIMPLE_DEVICE>> &rsp) {
                                                               // Without an answer the names are missing but the
                                                               // recording is still fetched. The names must be
                                                               // added before fetch(), because _showTalks() copies
                                                               // them into the list, filter and legend.
                                                               if (rsp.value)
                                                                   m_speakers.add(*rsp.value);
                                                               m_session.fetch();
                                                           });
    }

    // The first stages change nothing on the page and return early, as does converting, which only
    // swaps the toast. The stages that end the work, well or badly, go on to setState(), so that
    // length, total and buttons follow the session.
    void _onStage(PlaybackSession::Stage stage)
    {
        using Stage = PlaybackSession::Stage;
        switch (stage) {
        case Stage::idle:
        case Stage::begun:
        case Stage::downloading:
            return;
        case Stage::converting:
            Toast::show(Messages::tr(QStringLiteral("gen_amr_data")), stepToastSeconds);
            return;
        case Stage::downloadFailed:
            Toast::show(Messages::tr(QStringLiteral("playback_p1")), 2);
            break;
        case Stage::conversionFailed:
            // The talks are listed even though the audio could not be converted, as they come from
            // the recording's blocks. A folder failure shares the message but lists nothing.
            _showTalks();
            [[fallthrough]];
        case Stage::folderFailed:
            Toast::show(conversionFailed + m_session.error(), 2);
            break;
        case Stage::ready:
            _showTalks();
            // The conversion toast would otherwise stay for up to stepToastSeconds.
            Toast::hide();
            break;
        }
        setState();
    }

    void _onPlayer()
    {
        // Nothing is drawn while the page is not shown; build() draws the player in full whenever
        // it runs.
        if (Navigator::isShown(page()))
            _drawPlayer();
    }

    // What a position report changes: the place, the speaker line and the talk marked.
    void _onPosition()
    {
        // Done even while the page is not shown, so the marked talk stays right; only the drawing
        // below is skipped.
        if (const std::optional<qsizetype> block = m_session.heardBlock())
            _followTalk(*block);
        if (!Navigator::isShown(page()))
            return;
        _drawPosition();
        _drawNextTalk();
    }

    void _drawPosition()
    {
        // Cut to whole seconds, so handle and clock agree: 12750 ms gives 12, and the handle goes
        // to 12000.
        const qint64 seconds = m_session.positionMs() / 1000;
        // The player measures the decoded audio, which may run past the length the blocks give.
        if (!m_slider->isSliderDown())
            m_slider->setValue(int(qBound<qint64>(0, seconds * 1000, qint64(m_slider->maximum()))));
        m_position->setText(RecordingText::clock(seconds));
        QString name;
        QString time;
        if (const std::optional<qsizetype> block = m_session.heardBlock()) {
            // The block supplies both the speaker and the time of day. Its time is widened to 64
            // bits before it is multiplied into milliseconds, so the product does not overflow.
            // When no block is heard, both texts stay empty.
            const AMR_BLOCK &heard = m_session.recording().blocks.at(*block);
            name = m_speakers.nameOf(heard.uid);
            time = Common::getTime2(qint64(heard.time) * 1000);
        }
        m_speaker->setText(name + QStringLiteral(" @ ") + time);
    }

    void _drawPlayer()
    {
        m_noSound->setVisible(m_session.silent());
        // Both need a finished download, and playing() decides between them, so play and pause are
        // never enabled together.
        const bool playEnabled = m_session.downloaded() && !m_session.playing();
        const bool pauseEnabled = m_session.downloaded() && m_session.playing();
        m_play->setDisabled(!playEnabled);
        m_pause->setDisabled(!pauseEnabled);
        // The bool is the index: false picks the grey picture, true the coloured one.
        m_playImage->setPixmap(m_playImages[playEnabled]);
        m_pauseImage->setPixmap(m_pauseImages[pauseEnabled]);
        _drawNextTalk();
    }

    // Runs on player changes and on position reports, as either can change the answer. When no
    // block is heard, the search starts from block 0.
    void _drawNextTalk()
    {
        m_nextTalk->setDisabled(!m_session.hasPlayer() ||
                                !m_talkModel->nextShownAfter(m_session.heardBlock().value_or(0)));
    }

    void _dragStart()
    {
        // Pausing first keeps playback from running on while the handle is held.
        m_session.pause();
        // A press on the track, or a key, has just moved the handle.
        _dragTo(m_slider->sliderPosition());
    }

    // Whole seconds, as the time shown.
    void _dragTo(int valueMs) { m_session.showAt(valueMs / 1000 * 1000); }

    // The integer division comes before the widening, the same cut as in _dragTo(): released at
    // 12750, playback starts at 12000, the place just shown.
    void _dragEnd(int valueMs) { m_session.seekAndPlay(qint64(valueMs / 1000) * 1000); }

    // A key (or the wheel) moved the handle: a whole jump at once, as a drag would make it.
    void _stepped(int action)
    {
        // During a drag the press, move and release signals do the work; acting here as well would
        // seek at every move.
        if (action == QAbstractSlider::SliderNoAction || m_slider->isSliderDown())
            return;
        // Qt emits actionTriggered when sliderPosition() is already new but value() is not yet. It
        // is read before _dragStart(), since showing a position can make _drawPosition() move the
        // handle. A page step from 25000 thus lands on 35000.
        const int to = m_slider->sliderPosition();
        _dragStart();
        _dragEnd(to);
    }

    // The recording's talks into the list, the filter, the legend and the slider's bands.
    void _showTalks()
    {
        const Recording &recording = m_session.recording();
        const QList<Talk> talks = Talks::group(recording.blocks);
        const QList<quint32> uids = Talks::speakersOf(talks);
        QHash<quint32, TalkListModel::Speaker> speakers;
        // A speaker's colour goes by the place in uids. The list, legend and bands all read this
        // one table, so they agree on name and colour.
        for (qsizetype i = 0; i < uids.size(); ++i)
            speakers.insert(uids.at(i), {m_speakers.nameOf(uids.at(i)), Palette::speakerColour(i)});

        // Both belong to the previous set of talks: the index would point into the wrong list, and
        // the link would offer a talk no longer there.
        m_selectedTalk.reset();
        m_playingTalk.reset();
        m_talkModel->setTalks(talks, speakers);
        {
            // Removing the chosen speaker or returning to entry 0 changes the current index and
            // would run _filterBy() halfway through the refill.
            const QSignalBlocker quiet(m_speakerFilter);
            // Entry 0, all speakers, is kept; only the speakers after it are replaced.
            while (m_speakerFilter->count() > 1)
                m_speakerFilter->removeItem(1);
            m_speakerFilter->setCurrentIndex(0);
            for (quint32 uid : uids)
                m_speakerFilter->addItem(speakers.value(uid).name, uid);
        }

        clearLayout(m_legend->layout());
        for (quint32 uid : uids)
            m_legend->layout()->addWidget(_legendEntry(speakers.value(uid)));

        // Bands are measured in blocks, with the block count as the whole, unlike the slider's own
        // range in milliseconds.
        QList<SeekSlider::Band> bands;
        bands.reserve(talks.size());
        for (const Talk &talk : talks)
            bands.append({talk.firstBlock, talk.endBlock(), speakers.value(talk.uid).colour});
        m_slider->setBands(std::move(bands), recording.blockCount());
    }

    static QWidget *_legendEntry(const TalkListModel::Speaker &speaker)
    {
        auto *entry = new QWidget;
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *swatch = new QLabel;
        swatch->setFixedSize(swatchSize, swatchSize);
        // QColor::name() gives the #rrggbb form that a style sheet accepts.
        swatch->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 3px;").arg(speaker.colour.name()));
        row->addWidget(swatch);
        row->addWidget(plainLabel(speaker.name, 12, Palette::darkText));
        return entry;
    }

    void _buildTalks()
    {
        m_talkList->setAccessibleName(Messages::tr(QStringLiteral("talks")));
        m_speakerFilter->setAccessibleName(Messages::tr(QStringLiteral("speaker")));
        const QString all = Messages::tr(QStringLiteral("all_speakers"));
        if (m_speakerFilter->itemText(0) != all)
            m_speakerFilter->setItemText(0, all);
        const QString next = Messages::tr(QStringLiteral("next_talk"));
        // The button's text is empty at first, so the first run sets it. The three tooltips are
        // renewed together with it and left alone on other runs.
        if (m_nextTalk->text() != next) {
            m_nextTalk->setText(next);
            m_nextTalk->setToolTip(Shortcuts::tip(next, Shortcuts::Id::NextTalk));
            m_play->setToolTip(
                Shortcuts::tip(Messages::tr(QStringLiteral("play")), Shortcuts::Id::PlayPause));
            m_pause->setToolTip(
                Shortcuts::tip(Messages::tr(QStringLiteral("pause")), Shortcuts::Id::PlayPause));
        }
    }

    // The talk heard is marked as playback moves: found by block, as this runs on every report.
    void _followTalk(qsizetype block)
    {
        const std::optional<qsizetype> talk = Talks::indexOfBlock(m_talkModel->talks(), block);
        // Most reports fall within the same talk. Returning here spares the model and the view,
        // and keeps the list where the user scrolled it until another talk begins.
        if (talk == m_playingTalk)
            return;
        m_playingTalk = talk;
        m_talkModel->setPlaying(talk);
        // The index counts all talks, so it must be turned into a row of the filtered list. A talk
        // the filter hides has no row, and then nothing scrolls.
        if (const std::optional<int> row = talk ? m_talkModel->rowOfTalk(*talk) : std::nullopt)
            m_talkList->scrollTo(m_talkModel->index(*row));
    }

    // Through the seek a drag ends with, at the talk's first block rather than a whole second.
    void _playTalk(const Talk &talk)
    {
        // Without a player nothing changes, not even the selection.
        if (!m_session.hasPlayer())
            return;
        m_selectedTalk = talk;
        // The same order as a drag: pause, show the place, then seek. setState() comes in between,
        // so the link for saving this talk is already visible when playback starts.
        m_session.pause();
        m_session.showAt(talk.startMs());
        setState();
        m_session.seekAndPlay(talk.startMs());
    }

    void _filterBy(int index)
    {
        // Entry 0 has no data, so its invalid value removes the filter.
        const QVariant uid = m_speakerFilter->itemData(index);
        // The chosen talk may not be in the new list, so the selection is dropped, and with it the
        // link that would save it.
        m_selectedTalk.reset();
        m_talkModel->setFilter(uid.isValid() ? std::optional<quint32>(uid.value<quint32>()) : std::nullopt);
        if (const std::optional<int> row =
                m_playingTalk ? m_talkModel->rowOfTalk(*m_playingTalk) : std::nullopt)
            m_talkList->scrollTo(m_talkModel->index(*row));
        setState();
    }

    void _playNextTalk()
    {
        if (const std::optional<qsizetype> next =
                m_talkModel->nextShownAfter(m_session.heardBlock().value_or(0)))
            _playTalk(m_talkModel->talks().at(*next));
    }

    // The shown talk before the one being heard; within the first talk, none.
    void _playPreviousTalk()
    {
        if (!m_session.hasPlayer())
            return;
        const qsizetype heard = m_session.heardBlock().value_or(0);
        const std::optional<qsizetype> current = Talks::indexOfBlock(m_talkModel->talks(), heard);
        // Measured from the start of the talk being heard, so the key goes to the talk before it
        // and does not restart the current one. With talks starting at blocks 0, 40 and 90 and
        // block 95 heard, before is 90 and the talk at 40 plays. Outside any talk, the heard block
        // itself is the limit.
        const qsizetype before = current ? m_talkModel->talks().at(*current).firstBlock : heard;
        // Searched from the last row up, so the first match is the nearest earlier talk. This
        // relies on the rows being in block order.
        for (int row = m_talkModel->rowCount() - 1; row >= 0; --row) {
            if (m_talkModel->talkAt(row).firstBlock < before) {
                _playTalk(m_talkModel->talkAt(row));
                return;
            }
        }
    }

    void _saveAs()
    {
        // Only a ready session can be saved. After a failed conversion the links do nothing,
        // although the talks are listed.
        if (m_session.stage() != PlaybackSession::Stage::ready)
            return;
        // Shared with the worker that writes them, not copied.
        const QByteArray amr = m_session.recording().amr;
        SaveAs::ask(page(), this,
                    {QStringLiteral("saveAsDialog"),
                     {{QStringLiteral("AMR audio (*.amr)"), QStringLiteral("amr")}},
                     QStringLiteral("record.amr")},
                    [this, amr](const SaveAs::Choice &choice) { _writeAmr(choice.path, amr); });
    }

    void _writeAmr(const QString &path, const QByteArray &amr)
    {
        // No error text means the file was written. Only the path and no page member is captured,
        // and native separators are used for display alone.
        SaveAs::writeBytes(this, path, amr, [path](const std::optional<QString> &error) {
            if (error)
                Toast::show(conversionFailed + *error);
            else
                Toast::show(Messages::tr(QStringLiteral("amr_saved_to")).arg(QDir::toNativeSeparators(path)));
        });
    }

    // Blocks [firstBlock, firstBlock + blockCount) as a WAV file, once there is audio to save.
    void _saveWav(qsizetype firstBlock, qsizetype blockCount, const QString &suggestedName)
    {
        if (m_session.stage() != PlaybackSession::Stage::ready)
            return;
        m_wavSave.save(m_session.recording(), firstBlock, blockCount, suggestedName);
    }

    const REC_ITEM m_item;
    // Must stay declared after m_item, from which the constructor builds it.
    PlaybackSession m_session;
    // Names by uid, added once by _loadSpeakers() and read for the speaker line and the talks.
    Speakers m_speakers;
    // The talk marked as being heard (an index into the model's talks).
    std::optional<qsizetype> m_playingTalk;
    // The talk last chosen; saving as WAV exports this talk alone while there is one.
    std::optional<Talk> m_selectedTalk;

    QWidget *m_body;
    // Initialised from m_body, so it must stay declared after it.
    WavSave m_wavSave{m_body};
    // The pointers from here on are null until _layout() sets them. The widgets belong to the tree
    // under m_body, so nothing here deletes them.
    HyperlinkText *m_saveWav = nullptr;
    HyperlinkText *m_saveTalkWav = nullptr;
    QLabel *m_speaker = nullptr;
    QLabel *m_noSound = nullptr;
    SeekSlider *m_slider = nullptr;
    QWidget *m_legend = nullptr;
    QComboBox *m_speakerFilter = nullptr;
    MyButton *m_nextTalk = nullptr;
    TalkListModel *m_talkModel = nullptr;
    TalkListView *m_talkList = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_total = nullptr;
    MyCircleButton *m_play = nullptr;
    MyCircleButton *m_pause = nullptr;
    QLabel *m_playImage = nullptr;
    QLabel *m_pauseImage = nullptr;
    // Disabled, enabled: made once.
    const QPixmap m_playImages[2] = {buttonImage(":/images/play.png", false),
                                     buttonImage(":/images/play.png", true)};
    const QPixmap m_pauseImages[2] = {buttonImage(":/images/pause.png", false),
                                      buttonImage(":/images/pause.png", true)};
};

} // namespace

RecordPlayPage::RecordPlayPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<RecordPlayPageState>(this));
}
