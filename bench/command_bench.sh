#!/usr/bin/env bash
# Voice-command benchmark of the real sayo program on the private test desktop, in "alwayslistening" mode:
#   - end of speech -> action: "calculator" spoken RUNS times into Sayo's FIFO microphone (flite voices slt
#     and kal in turn); the time from the moment Sayo had read the last loud sample of the speech to the
#     start of the calculator (a stand-in first on PATH that notes the time it was started);
#   - CPU while listening to silence for IDLE_SECONDS (utime + stime of /proc/PID/stat, % of one core);
#   - peak resident memory (VmHWM) at the end.
#
#   bench/command_bench.sh BUILD_DIR
#
# Needs flite and a built tree (sayo, sayo-voice-driver). About a minute. Runs itself inside
# scripts/test-desktop; every process it starts is stopped at the end.
set -uo pipefail

RUNS=${RUNS:-10}
IDLE_SECONDS=${IDLE_SECONDS:-30}
TARGET_LATENCY_MS=700
TARGET_CPU_PERCENT=5
TARGET_MEMORY_MB=150

if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd) || exit 2
HERE=$(cd "$(dirname "$0")" && pwd)
SAYO=$BUILD/src/sayo
DRIVER=$BUILD/bench/sayo-voice-driver
for f in "$SAYO" "$DRIVER"; do
    [[ -x $f ]] || { echo "command_bench: $f is not built" >&2; exit 1; }
done
command -v flite >/dev/null || { echo "command_bench: flite is not installed" >&2; exit 1; }

if [[ -z ${SAYO_COMMAND_BENCH_INSIDE:-} ]]; then
    export SAYO_COMMAND_BENCH_INSIDE=1
    exec "$HERE/../scripts/test-desktop" "$0" "$BUILD"
fi

WORK=$(mktemp -d -t sayo-command-bench.XXXXXX)
sayo_pid=""
cleanup() {
    [[ -n $sayo_pid ]] && kill "$sayo_pid" 2>/dev/null
    [[ -n ${DRIVER_PID:-} ]] && kill "$DRIVER_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

now_us() { echo "${EPOCHREALTIME//./}"; }

# wait_for SECONDS CMD...: polls CMD until it succeeds; false when the time runs out.
wait_for() {
    local deadline=$(($(now_us) + $1 * 1000000))
    shift
    until "$@"; do
        (($(now_us) < deadline)) || return 1
        sleep 0.01
    done
}

# ---- A fresh Sayo: settings, program folder, the calculator stand-in first on PATH ----
mkdir -p "$WORK"/{home,config,bin}
printf '[STARTUP]\nLISTENINGMODE=alwayslistening\n' >"$WORK/config/SAYO.ini"
MARKER=$WORK/calculator.started
printf '#!/bin/sh\ndate +%%s%%6N >>"%s"\n' "$MARKER" >"$WORK/bin/gnome-calculator"
chmod +x "$WORK/bin/gnome-calculator"
mkfifo "$WORK/mic.fifo"

for voice in slt kal; do
    flite -voice "$voice" -t "calculator" -o "$WORK/calculator-$voice.wav" || exit 1
done

coproc DRIVER { "$DRIVER" feed "$WORK/mic.fifo"; }
SAYO_HOME=$WORK/home SAYO_CONFIG_HOME=$WORK/config SAYO_DEBUG=1 PATH="$WORK/bin:$PATH" XDG_CURRENT_DESKTOP= \
    "$SAYO" --audio-in "$WORK/mic.fifo" 2>"$WORK/sayo.log" >/dev/null &
sayo_pid=$!
listening() { grep -qF 'status "Sayo is listening..."' "$WORK/sayo.log"; }
wait_for 30 listening || { echo "command_bench: Sayo did not start listening" >&2; tail -5 "$WORK/sayo.log" >&2; exit 1; }

starts() { [[ -f $MARKER ]] && wc -l <"$MARKER" || echo 0; }
before=0
started() { (($(starts) > before)); }

# ---- End of speech -> calculator started ----
latencies=()
missed=0
for ((i = 0; i < RUNS; i++)); do
    voice=slt
    ((i % 2)) && voice=kal
    before=$(starts)
    echo "say $WORK/calculator-$voice.wav" >&"${DRIVER[1]}"
    read -r -t 30 word _ end_us <&"${DRIVER[0]}" || { echo "command_bench: the microphone stalled" >&2; exit 1; }
    [[ $word == spoken ]] || { echo "command_bench: microphone: $word $end_us" >&2; exit 1; }
    if wait_for 5 started; then
        start_us=$(tail -n 1 "$MARKER")
        latencies+=($(((start_us - end_us) / 1000)))
    else
        missed=$((missed + 1))
    fi
done

# ---- CPU while listening to silence, then peak memory ----
clock_ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' <"/proc/$sayo_pid/stat" 2>/dev/null || echo 0; } # fields after "(comm)"
sleep 2 # let the last command's work settle before the idle window
t0=$(now_us)
c0=$(cpu_ticks)
sleep "$IDLE_SECONDS"
c1=$(cpu_ticks)
t1=$(now_us)
hwm_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$sayo_pid/status")
kill -0 "$sayo_pid" 2>/dev/null || { echo "command_bench: Sayo ended during the run" >&2; exit 1; }

# ---- Report ----
sorted=$(printf '%s\n' "${latencies[@]}" | sort -n)
count=${#latencies[@]}
median=$(sed -n "$(((count + 1) / 2))p" <<<"$sorted")
p90=$(sed -n "$(((count * 9 + 9) / 10))p" <<<"$sorted")
worst=$(tail -n 1 <<<"$sorted")
cpu=$(awk -v c=$((c1 - c0)) -v hz="$clock_ticks" -v us=$((t1 - t0)) 'BEGIN {printf "%.2f", 100 * c / hz / (us / 1e6)}')
memory=$(awk -v kb="$hwm_kb" 'BEGIN {printf "%.1f", kb / 1024}')
verdict() { awk -v v="$1" -v t="$2" 'BEGIN {print (v <= t ? "PASS" : "FAIL")}'; }

echo "Sayo voice commands, alwayslistening, flite speech through the FIFO microphone"
printf '%-44s %12s %10s %6s\n' "measure" "value" "target" ""
if ((count > 0)); then
    printf '%-44s %9s ms %7s ms %6s\n' "end of speech -> calculator started (median)" "$median" "$TARGET_LATENCY_MS" \
        "$(verdict "$median" "$TARGET_LATENCY_MS")"
    printf '%-44s %9s ms\n' "  90th percentile" "$p90"
    printf '%-44s %9s ms\n' "  worst" "$worst"
fi
printf '%-44s %9s of %s\n' "commands recognised and run" "$count" "$RUNS"
if ((missed > 0)); then
    printf '%-44s %9s\n' "  low confidence" "$(grep -cF 'status "...low confidence"' "$WORK/sayo.log")"
    printf '%-44s %9s\n' "  heard as another command" "$(grep 'status "Heard: ' "$WORK/sayo.log" | grep -vc Calculator)"
fi
printf '%-44s %10s %% %8s %% %6s\n' "CPU listening to ${IDLE_SECONDS} s of silence" "$cpu" "$TARGET_CPU_PERCENT" \
    "$(verdict "$cpu" "$TARGET_CPU_PERCENT")"
printf '%-44s %9s MB %7s MB %6s\n' "peak resident memory (VmHWM)" "$memory" "$TARGET_MEMORY_MB" \
    "$(verdict "$memory" "$TARGET_MEMORY_MB")"
