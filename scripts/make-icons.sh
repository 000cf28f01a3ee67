#!/bin/bash
# Re-makes app/images/*.png. Developer tool only: the build uses the committed PNGs.
# Needs: fonts-material-design-icons-iconfont, imagemagick, librsvg2-bin.
# Each icon is rendered at twice the size the UI draws it, so it stays sharp on HiDPI screens.
set -euo pipefail

FONT=${FONT:-/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf}
OUT=${OUT:-$(cd "$(dirname "$0")/.." && pwd)/app/images}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

[ -r "$FONT" ] || { echo "missing $FONT (apt-get install fonts-material-design-icons-iconfont)" >&2; exit 1; }
mkdir -p "$OUT"

BLUE='#1976D2'   # the console's primary blue; pages tint most icons to it anyway
RED='#E53935'    # destructive actions, error
AMBER='#FFA000'  # warning
GREEN='#43A047'  # success, selection tick
GREY='#424242'   # header actions on the light application bar
BLACK='#000000'  # pure mask: the row arrow is tinted by the page

# No timestamps or comments, so re-running gives byte-identical files.
PNGOPTS=(-strip -define png:exclude-chunks=date,time)

# glyph NAME CODEPOINT SIZE COLOUR: one font glyph, centred on a SIZE x SIZE transparent square.
# Material glyphs are drawn on a 24-unit em with their own padding, so pointsize = size keeps it.
glyph() {
    convert -background none -fill "$4" -font "$FONT" -pointsize "$3" -size "$3x$3" \
        -gravity center label:"$(printf "\\u$2")" "${PNGOPTS[@]}" "PNG32:$OUT/$1.png"
}

# badged NAME BASE_CP BADGE_CP SIZE COLOUR: base glyph with a small glyph in its lower right
# corner, cut out of the base with a clear ring so the two read as separate shapes.
badged() {
    local s=$4 b=$(( $4 * 5 / 12 )) c=$(( $4 * 25 / 32 ))
    local r=$(( b / 2 + $4 / 32 ))
    convert -background none -fill "$5" -font "$FONT" -pointsize "$s" -size "${s}x${s}" \
        -gravity center label:"$(printf "\\u$2")" "$TMP/base.png"
    convert -background none -fill "$5" -font "$FONT" -pointsize "$b" -size "${b}x${b}" \
        -gravity center label:"$(printf "\\u$3")" "$TMP/badge.png"
    convert -size "${s}x${s}" xc:none -fill white -draw "circle $c,$c $((c + r)),$c" "$TMP/hole.png"
    convert "$TMP/base.png" "$TMP/hole.png" -compose DstOut -composite \
        "$TMP/badge.png" -gravity NorthWest -geometry "+$((c - b / 2))+$((c - b / 2))" -compose Over -composite \
        "${PNGOPTS[@]}" "PNG32:$OUT/$1.png"
}

# Dialog icons (48 x 48 in the confirmation dialog), coloured by meaning.
glyph warning     e002 96 "$AMBER"   # warning
glyph checked     e86c 96 "$GREEN"   # check_circle; also the 16 x 16 selection tick
glyph question    e887 96 "$BLUE"    # help
glyph error       e000 96 "$RED"     # error

# Side menu: account picture and quick actions (64), menu rows (36).
glyph owner       e853 128 "$BLUE"   # account_circle
glyph creategroup e7f0 128 "$BLUE"   # group_add
badged adddevice  e8c7 e147 128 "$BLUE"   # settings_remote + add_circle
glyph mygroup     e7ef 72 "$BLUE"    # group
glyph mydevice    e8c7 72 "$BLUE"    # settings_remote: reads as a handheld radio
glyph msg         e0c9 72 "$BLUE"    # message
glyph gps         ebba 72 "$BLUE"    # cell_tower: cell-based location
glyph gps2        e0c8 72 "$BLUE"    # location_on
glyph track       eacd 72 "$BLUE"    # route
glyph record      e0d9 72 "$BLUE"    # voicemail: a recorded tape

# Settings rows and form fields (20 to 24).
glyph about       e7fd 48 "$BLUE"    # person: account name / e-mail
glyph about2      e88e 48 "$BLUE"    # info
glyph pwd         e897 48 "$BLUE"    # lock
glyph country     e894 48 "$BLUE"    # language (globe)
glyph pp          f0dc 48 "$BLUE"    # privacy_tip

# Device rows, detail rows and page header (24).
glyph device      e8c7 48 "$BLUE"    # settings_remote
glyph copy        e14d 48 "$BLUE"    # content_copy
glyph edit        e3c9 48 "$BLUE"    # edit
glyph qrcode      ef6b 48 "$GREY"    # qr_code
glyph arrow_right e5cc 48 "$BLACK"   # chevron_right

# Bottom-bar buttons (drawn about 32).
glyph b_group     f233 64 "$BLUE"    # groups
glyph b_reset     f053 64 "$BLUE"    # restart_alt
glyph b_shut      e8ac 64 "$BLUE"    # power_settings_new
glyph name        ea67 64 "$BLUE"    # badge
glyph privil      ef3d 64 "$BLUE"    # admin_panel_settings
glyph add         e147 64 "$BLUE"    # add_circle
glyph dec         e15c 64 "$RED"     # remove_circle
glyph trash       e872 64 "$RED"     # delete
glyph remind      e7f7 64 "$BLUE"    # notifications_active

# Playback buttons (64 x 64 round buttons: the glyph is the whole button).
glyph play        e1c4 128 "$BLUE"   # play_circle
glyph pause       e1a2 128 "$BLUE"   # pause_circle

# "New" mark behind a device name, drawn 16 wide: cropped to the badge so it fills that width.
convert -background none -fill "$RED" -font "$FONT" -pointsize 38 -size 38x38 -gravity center \
    label:"$(printf '\ue05e')" -trim +repage "${PNGOPTS[@]}" "PNG32:$OUT/new.png"   # fiber_new

# Flag drawn 14 high: our own drawing to the flag's official proportions (30 x 20 grid).
cat > "$TMP/flag.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="42" height="28" viewBox="0 0 30 20">
  <defs><polygon id="s" fill="#FFDE00" points="0,-1 0.2245,-0.309 0.9511,-0.309 0.3633,0.118 0.5878,0.809 0,0.382 -0.5878,0.809 -0.3633,0.118 -0.9511,-0.309 -0.2245,-0.309"/></defs>
  <rect width="30" height="20" fill="#EE1C25"/>
  <use href="#s" transform="translate(5,5) scale(3)"/>
  <use href="#s" transform="translate(10,2) rotate(239.04)"/>
  <use href="#s" transform="translate(12,4) rotate(261.87)"/>
  <use href="#s" transform="translate(12,7) rotate(-74.05)"/>
  <use href="#s" transform="translate(10,9) rotate(-51.34)"/>
</svg>
EOF
rsvg-convert -w 42 -h 28 "$TMP/flag.svg" | convert - "${PNGOPTS[@]}" "PNG32:$OUT/flag_cn.png"

# Application logo: our own mark, a bird calling out over radio waves on a blue rounded square.
cat > "$TMP/logo.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#2196F3"/><stop offset="1" stop-color="#1565C0"/></linearGradient></defs>
  <rect x="8" y="8" width="240" height="240" rx="52" fill="url(#bg)"/>
  <g transform="translate(6,-12)">
    <path fill="#fff" d="M 24 70 C 70 80, 104 100, 118 124 L 132 110 C 142 100, 156 98, 166 104 L 182 112 L 168 117 C 164 144, 146 164, 116 174 L 86 210 L 88 176 C 68 166, 56 146, 52 128 C 46 106, 38 88, 24 70 Z"/>
    <circle cx="158" cy="109" r="4" fill="#1976D2"/>
    <g fill="none" stroke="#fff" stroke-width="11" stroke-linecap="round">
      <path d="M 199.3 94.6 A 26 26 0 0 1 199.3 129.4"/>
      <path d="M 215.7 79.9 A 48 48 0 0 1 215.7 144.1"/>
    </g>
  </g>
</svg>
EOF
rsvg-convert -w 256 -h 256 "$TMP/logo.svg" | convert - "${PNGOPTS[@]}" "PNG32:$OUT/logo.png"

echo "icons written to $OUT"
