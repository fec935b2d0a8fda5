#!/bin/bash
# Refreshes the fonts built into the program (assets/fonts) from Debian's packages: the three faces
# of Noto Sans as packaged, and a cut of DejaVu Sans holding only the symbols Noto Sans lacks
# (arrows, box drawing, mathematical and technical signs, dingbats, a few emoticons), with its
# hinting kept; the Noto Sans faces of the other scripts mail is written in (regular only); and
# the first face of the WenQuanYi Micro Hei collection for Chinese, Japanese and Korean. Needs
# fonts-noto-core, fonts-dejavu-core, fonts-wqy-microhei and python3-fonttools
# (scripts/packages.txt).
# The result is committed; the build itself reads only assets/fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
noto=/usr/share/fonts/truetype/noto
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
out=assets/fonts
py=/usr/bin/python3  # Debian's interpreter, which python3-fonttools installs into

for style in Regular Bold Italic; do cp "$noto/NotoSans-$style.ttf" "$out/"; done
for script in Arabic Hebrew Devanagari Bengali Tamil Thai; do cp "$noto/NotoSans$script-Regular.ttf" "$out/"; done
"$py" - /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$out/WenQuanYiMicroHei.ttf" <<'PY'
import sys
from fontTools.ttLib import TTCollection
TTCollection(sys.argv[1]).fonts[0].save(sys.argv[2])
PY

# The code points DejaVu Sans has in the symbol blocks that no face of Noto Sans has. Braille and
# the game tiles are left out: they cost room and mail hardly holds them.
unicodes=$("$py" - "$noto" "$dejavu" <<'PY'
import sys
from fontTools.ttLib import TTFont
noto, dejavu = sys.argv[1], sys.argv[2]
have = set.intersection(*(set(TTFont(f"{noto}/NotoSans-{s}.ttf").getBestCmap()) for s in ("Regular", "Bold", "Italic")))
def symbol(c):
    if 0x2800 <= c < 0x2900: return False  # Braille
    return 0x2000 <= c < 0x2C00 or 0x2E00 <= c < 0x2E80 or 0x1F100 <= c < 0x1FC00
print(",".join(f"U+{c:04X}" for c in sorted(set(TTFont(dejavu).getBestCmap()) - have) if symbol(c)))
PY
)
"$py" -m fontTools.subset "$dejavu" --unicodes="$unicodes" --layout-features='' --notdef-outline \
  --name-IDs='*' --name-languages='*' --output-file="$out/DejaVuSans-Symbols.ttf"
ls -l "$out"/*.ttf
