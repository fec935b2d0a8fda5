#!/usr/bin/env bash
# Builds and runs every benchmark, then prints one table: each figure beside its reference,
# measured in the same run, and their ratio. The benchmarks' own output (JSON, with every
# counter) stays in build/bench-results/.
#
#   scripts/bench.sh                 every benchmark program
#   scripts/bench.sh link imap       only bench_link and bench_imap
#
# The figures are only as quiet as the machine: run it on an idle one, and more than once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${BUILD:-build}
out="$build/bench-results"

if [ ! -f "$build/build.ninja" ]; then
  scripts/build.sh "$build"
fi
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for dir in bench/*/; do
    for name in $(sed -n 's/^penwick_bench(\([a-z_]*\).*/\1/p' "$dir/CMakeLists.txt"); do
      programs+=("$name")
    done
  done
fi
targets=()
for p in "${programs[@]}"; do targets+=("bench_$p"); done
cmake --build "$build" -j 2 --target "${targets[@]}"

mkdir -p "$out"
for p in "${programs[@]}"; do
  exe=$(find "$build/bench" -name "bench_$p" -type f -perm -u+x | head -n 1)
  echo "== bench_$p" >&2
  "$exe" --benchmark_out="$out/$p.json" --benchmark_out_format=json >&2
done

python3 - "$out" "${programs[@]}" <<'EOF'
import json, re, sys

out, programs = sys.argv[1], sys.argv[2:]

# How each figure is compared. A benchmark that reports a floor (floor_ms) is shown beside it;
# one that reports its own ratio beside the reference it names; the others beside the reference
# benchmark of the same program and the same arguments named here.
pairs = [
    (r"Check4x50_FromEmpty/(.*)", r"Check4x50_Imaplib/\1", "imaplib, same link"),
    (r"BM_Fetch_Penwick", "BM_Fetch_PythonImaplib", "imaplib"),
    (r"BM_StartToFirstFrame", "BM_ReadAndParseJSON", "reading mail.json"),
    (r"BM_TypedReplyKey/(.*)", r"BM_FullFrameCopy/\1", "full-frame copy"),
    (r"BM_TypedReplyScroll/(.*)", r"BM_FullFrameCopy/\1", "full-frame copy"),
    (r"BM_Parse$", "BM_GMime", "GMime"),
    (r"BM_WriteTenPages", "BM_EncodeTenPagesAlone", "encoding alone"),
    (r"BM_Inbox/(.*)", r"BM_FrameMemcpy/\1", "frame copy"),
    (r"BM_TurnPage/(.*)", r"BM_FrameMemcpy/\1", "frame copy"),
    (r"BM_ScriptPage/(.*)/(.*)", r"BM_FrameMemcpy/\2", "frame copy"),
    (r"BM_InboxMixedScripts/(.*)", r"BM_FrameMemcpy/\1", "frame copy"),
    (r"BM_OpenDemoMessage/(.*)/(.*)", r"BM_FrameMemcpy/\2", "frame copy"),
    (r"BM_PresentFull(.*)", r"BM_CopyRGBA/\1", "frame copy"),
]
own_ratio = {
    "BM_Check4x50_PairedRatio": "imaplib, paired (loopback)",
    "BM_ExportOverDrawAndEncode": "drawing and encoding",
}

def plain(name):
    # Without the run settings Google Benchmark appends (iterations, minimum time, clock).
    return "/".join(p for p in name.split("/")
                    if not re.match(r"(iterations|min_time|repeats|threads):|(manual|real)_time$", p))

def ms(b):
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * unit

rows = []
for p in programs:
    try:
        with open(f"{out}/{p}.json") as f:
            runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    except (OSError, ValueError):
        rows.append((p, "(no results)", "", "", "", ""))
        continue
    by = {plain(b["name"]): b for b in runs}
    for b in runs:
        name = plain(b["name"])
        if "floor_ms" in b:
            what = "login + 2 round trips" if "login_ms" in b else "floor"
            rows.append((p, name, b["median_ms"], what, b["floor_ms"], b["ratio"]))
        if name in own_ratio and "ratio" in b:
            ref = b.get("reference_ms", "")
            rows.append((p, name, b.get("export_ms", ms(b)), own_ratio[name], ref, b["ratio"]))
        for ours, theirs, what in pairs:
            if not re.fullmatch(ours, name):
                continue
            ref = by.get(re.sub(ours, theirs, name))
            if ref is None:
                continue
            mine = b.get("median_ms", ms(b))
            other = ref.get("median_ms", ms(ref))
            rows.append((p, name, mine, what, other, mine / other if other else float("nan")))

def fmt(v):
    return f"{v:.3f}" if isinstance(v, float) and v < 10 else (f"{v:.1f}" if isinstance(v, float) else str(v))

head = ("program", "benchmark", "ms", "reference", "ref ms", "ratio")
table = [head] + [tuple(fmt(c) for c in r) for r in rows]
widths = [max(len(r[i]) for r in table) for i in range(len(head))]
for r in table:
    print("  ".join(c.ljust(w) if i < 2 or i == 3 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
EOF
