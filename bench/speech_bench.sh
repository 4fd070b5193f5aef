#!/usr/bin/env bash
# Speech benchmark for sayo-engine: command accuracy, out-of-grammar false accepts, end of speech -> Recognition
# latency, dictation WER, real-time factors, 48 kHz stereo WAV writing and peak memory, in one table.
#
#   bench/speech_bench.sh BUILD_DIR
#
# Needs flite (voices slt kal awb rms), sox, espeak-ng, python3 and GNU time; pocketsphinx_continuous and the
# pocketsphinx-testdata recordings are used when installed. Command audio is flite speech, not real voices.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
ENGINE=$(cd "$1" && pwd)/src/sayo-engine
HERE=$(cd "$(dirname "$0")" && pwd)
# The shipped command grammar when the tree has it; until then a grammar of the same kind of commands.
GRAMMAR=$HERE/../data/default.xml
[[ -r $GRAMMAR ]] || GRAMMAR=$HERE/data/commands.xml
GRAMMAR=$(cd "$(dirname "$GRAMMAR")" && pwd)/$(basename "$GRAMMAR")
TESTDATA=/usr/share/pocketsphinx/test/data
VOICES=(slt kal awb rms)
RATES=(0.8 1.0 1.2)
PAUSE=1.0          # seconds of silence between utterances in the concatenated test files
ENDPOINT_SILENCE=1.5 # silence fed after the speech: more than the end-pointer needs to close the utterance
LATENCY_RUNS=8
JOBS=2

for tool in flite sox espeak-ng python3; do
    command -v "$tool" >/dev/null || { echo "speech_bench: $tool is not installed" >&2; exit 1; }
done
[[ -x $ENGINE ]] || { echo "speech_bench: $ENGINE not built" >&2; exit 1; }
[[ -r $GRAMMAR ]] || { echo "speech_bench: $GRAMMAR missing" >&2; exit 1; }
if [[ -x /usr/bin/time ]]; then HAVE_TIME=1; else HAVE_TIME=0; fi

WORK=$(mktemp -d -t sayo-speech-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$WORK
# A private copy, so a rebuild of the tree during the run cannot swap the binary under the measurements.
cp "$ENGINE" "$WORK/sayo-engine"
ENGINE=$WORK/sayo-engine

now() { echo "$EPOCHREALTIME"; }
elapsed() { python3 -c "print(f'{$2 - $1:.3f}')"; }
log() { printf '  %s\n' "$*" >&2; }

# run_measured OUT MEM CMD...: runs CMD with stdout to OUT, prints its wall seconds; peak RSS (kB) goes to MEM.
# A failing command stops the benchmark: its figures would be meaningless.
run_measured() {
    local out=$1 mem=$2 start end status=0
    shift 2
    start=$(now)
    if ((HAVE_TIME)); then
        /usr/bin/time -v -o "$mem.raw" "$@" >"$out" 2>"$WORK/last.stderr" || status=$?
        awk -F': ' '/Maximum resident set size/ {print $2}' "$mem.raw" >"$mem"
    else
        "$@" >"$out" 2>"$WORK/last.stderr" || status=$?
        echo 0 >"$mem"
    fi
    end=$(now)
    if ((status != 0)); then
        echo "speech_bench: '$1 $2' failed (exit $status):" >&2
        grep -v XDG_RUNTIME_DIR "$WORK/last.stderr" | tail -5 >&2
        return 1
    fi
    elapsed "$start" "$end"
}

duration() { soxi -D "$1"; }

# ---------------------------------------------------------------------------------------------------------------
# Test phrases: what a user says for each command of bench/data/commands.xml (fillers included on some), and speech
# that is not a command: sentences, and short phrases that are the hardest to tell from a command.
COMMANDS=$(
    cat <<'EOF'
Open_Calculator|open calculator
Open_Browser|please open the web browser
Open_Text_Editor|open text editor
Open_Terminal|open a terminal
Open_File_Manager|open the file manager
Open_Mail|open email
Open_Start_Menu|open the start menu
Close_Window|close window
Next_Window|next window
Previous_Window|previous window
Minimize_Window|minimize window
Maximize_Window|please maximize the window
Restore_Window|restore window
Show_Desktop|show the desktop
Scroll_Down|scroll down
Scroll_Up|scroll up
Page_Down|page down
Page_Up|page up
Go_To_Top|go to the top
Go_To_Bottom|go to bottom
Go_Back|go back
Go_Forward|go forward
Refresh_Page|refresh page
New_Tab|open a new tab
Close_Tab|close tab
Next_Tab|next tab
Previous_Tab|previous tab
Zoom_In|zoom in
Zoom_Out|zoom out
Save_File|save file
Save_As|save as
Print|print
Undo|undo
Redo|redo that
Copy|copy
Cut|cut that
Paste|paste
Delete|please delete that
Select_All|select all
Find_Text|find text
Press_Enter|press enter
Press_Escape|press escape
Press_Tab|press tab
New_Line|new line
New_Paragraph|new paragraph
Start_Dictation|start dictation
Stop_Dictation|stop dictation
Correct_That|correct that
What_Can_I_Say|what can i say
Go_To_Sleep|go to sleep
Wake_Up|wake up
Volume_Up|volume up
Volume_Down|volume down
Mute_Sound|mute the sound
Take_Screenshot|take a screenshot
Lock_Screen|please lock the screen
EOF
)
OUT_OF_GRAMMAR=$(
    cat <<'EOF'
the weather is lovely this afternoon
i had two cups of coffee before breakfast
my sister lives near the river
we should buy more vegetables
the meeting was moved to thursday
can you believe how cold it is
the train arrived twenty minutes late
she plays the violin every evening
there are seven apples in the basket
he forgot his umbrella at the office
let us walk to the park together
the children are building a sandcastle
my phone battery is almost empty
this soup needs a little more salt
the library closes at nine tonight
our neighbors adopted a small dog
i think the movie starts at eight
the garden looks beautiful in spring
remember to water the plants
the bridge was painted bright red
he reads the newspaper on the bus
they finished the puzzle in one hour
the bakery sells fresh bread every morning
a heavy storm is coming from the west
please pass me the salt and pepper
the museum has a new exhibition
we watched the sunset from the hill
my keys are somewhere in the kitchen
the football match ended in a draw
she wrote a long letter to her friend
the price of petrol went up again
i would like a glass of orange juice
the cat is sleeping on the sofa
our flight leaves early tomorrow
the teacher explained the lesson twice
he painted the fence last weekend
the restaurant was full on saturday
a bird built a nest under the roof
the river flooded the lower fields
we need to fix the kitchen tap
she bought a blue dress for the party
the mountain road is very narrow
my grandfather grew tomatoes and beans
the concert was louder than expected
they walked along the beach at dawn
the doctor said to rest for a week
the store ran out of milk
his bicycle has a flat tyre
i left my jacket at the station
the ice cream melted in the sun
EOF
)

SHORT_PHRASES=$(
    cat <<'EOF'
hello
thank you
yes please
no thanks
good morning
see you later
how are you
what time is it
okay
maybe tomorrow
i agree
not really
sounds good
excuse me
of course
let me think
nice weather
good night
very funny
hurry up
wait a second
that is true
i don't know
coffee
lunch time
sit down
right now
come here
well done
really
sorry about that
happy birthday
the red one
call my mother
turn left here
green apples
forty two
not bad
where is it
this is great
EOF
)

# synth VOICE RATE TEXT OUT: flite speech as 16 kHz mono 16-bit WAV.
synth() {
    flite -voice "$1" --setf duration_stretch="$2" -t "$3" -o "$4.tmp.wav" &&
        sox "$4.tmp.wav" -r 16000 -c 1 -b 16 "$4" && rm -f "$4.tmp.wav"
}

# synth_set NAME VOICE RATE LISTFILE: one WAV per line of LISTFILE (text after the last '|'), then all of them
# joined with pauses into $WORK/NAME.wav.
synth_set() {
    local name=$1 voice=$2 rate=$3 list=$4 i=0 text files=()
    mkdir -p "$WORK/$name"
    while IFS= read -r line; do
        text=${line##*|}
        synth "$voice" "$rate" "$text" "$WORK/$name/$(printf '%03d' $i).wav"
        files+=("$WORK/$name/$(printf '%03d' $i).wav" "$WORK/silence.wav")
        i=$((i + 1))
    done <"$list"
    sox "$WORK/silence.wav" "${files[@]}" "$WORK/$name.wav"
}

sox -n -r 16000 -c 1 -b 16 "$WORK/silence.wav" trim 0 "$PAUSE"
printf '%s\n' "$COMMANDS" >"$WORK/commands.list"
printf '%s\n' "$OUT_OF_GRAMMAR" >"$WORK/oog.list"
printf '%s\n' "$SHORT_PHRASES" >"$WORK/short.list"
N_SHORT=$(wc -l <"$WORK/short.list")
# For any grammar other than the benchmark's own, what a user says for each command comes from the grammar itself.
EXPAND=$(
    cat <<'EOF'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
def say(e, n, count):
    words = (e.text or '').split()
    for child in e:
        tag = child.tag.upper()
        if tag == 'L':
            alts = list(child)
            if alts:
                words += say(alts[n % len(alts)], n // len(alts) + 1, count)
        elif tag == 'O':
            count[0] += 1
            closing = count[0] > 1 and (child.text or '').strip() == 'please'
            if (n + count[0]) % 3 == 1 and not closing:  # optional words spoken now and then, one "please" at most
                words += say(child, n, count)
        elif tag == 'P':
            words += say(child, n, count)
        words += (child.tail or '').split()
    return words
for n, rule in enumerate(r for r in root if r.tag.upper() == 'RULE' and r.get('TOPLEVEL', r.get('toplevel'))):
    phrase = ' '.join(say(rule, n, [0]))
    if phrase and not phrase.startswith('category '):  # category markers of the command list are never said
        print(f"{rule.get('NAME', rule.get('name'))}|{phrase}")
EOF
)
if [[ $GRAMMAR != "$HERE/data/commands.xml" ]]; then
    python3 -c "$EXPAND" "$GRAMMAR" >"$WORK/commands.list"
fi
N_COMMANDS=$(wc -l <"$WORK/commands.list")
N_OOG=$(wc -l <"$WORK/oog.list")

log "synthesising $N_COMMANDS commands x ${#VOICES[@]} voices x ${#RATES[@]} rates and $N_OOG other sentences x ${#VOICES[@]} voices"
for voice in "${VOICES[@]}"; do
    for rate in "${RATES[@]}"; do
        synth_set "cmd_${voice}_$rate" "$voice" "$rate" "$WORK/commands.list" &
        (($(jobs -rp | wc -l) >= JOBS)) && wait -n
    done
    synth_set "oog_$voice" "$voice" 1.0 "$WORK/oog.list" &
    (($(jobs -rp | wc -l) >= JOBS)) && wait -n
    synth_set "short_$voice" "$voice" 1.0 "$WORK/short.list" &
    (($(jobs -rp | wc -l) >= JOBS)) && wait -n
done
wait

# ---------------------------------------------------------------------------------------------------------------
# Commands: one engine run per voice and rate; the printed rules are aligned with the expected ones.
SCORE_COMMANDS=$(
    cat <<'EOF'
import difflib, sys
expected = [l.split('|')[0] for l in open(sys.argv[1]).read().splitlines() if l]
got = []  # (rule, accepted)
for line in open(sys.argv[2]).read().splitlines():
    parts = line.split()
    if len(parts) == 3 and parts[0] == 'false':
        got.append((parts[1], False))
    elif len(parts) == 2:
        got.append((parts[0], True))
correct = 0
misses = []
matcher = difflib.SequenceMatcher(a=expected, b=[g[0] for g in got], autojunk=False)
for op, a0, a1, b0, b1 in matcher.get_opcodes():
    for k in range(a1 - a0):
        hit = got[b0 + k] if b0 + k < b1 else None
        if op == 'equal' and hit[1]:
            correct += 1
        else:
            heard = 'nothing' if hit is None else ('' if hit[1] else 'rejected ') + hit[0]
            misses.append(f'{expected[a0 + k]} -> {heard}')
with open(sys.argv[3], 'a') as out:
    out.writelines(f'{sys.argv[4]}: {m}\n' for m in misses)
print(correct, len(expected), len(got))
EOF
)
log "recognising commands"
cmd_correct=0 cmd_total=0 cmd_wall=0 cmd_audio=0 cmd_mem=0
per_combo=""
for voice in "${VOICES[@]}"; do
    for rate in "${RATES[@]}"; do
        name="cmd_${voice}_$rate"
        wall=$(run_measured "$WORK/$name.out" "$WORK/$name.mem" "$ENGINE" recognize "$GRAMMAR" "$WORK/$name.wav")
        read -r ok total printed < <(python3 -c "$SCORE_COMMANDS" "$WORK/commands.list" "$WORK/$name.out" \
            "$WORK/misses.txt" "$voice x$rate")
        cmd_correct=$((cmd_correct + ok)) cmd_total=$((cmd_total + total))
        cmd_wall=$(python3 -c "print($cmd_wall + $wall)")
        cmd_audio=$(python3 -c "print($cmd_audio + $(duration "$WORK/$name.wav"))")
        mem=$(cat "$WORK/$name.mem")
        ((mem > cmd_mem)) && cmd_mem=$mem
        per_combo+=$(printf '%-4s x%-4s %3d/%-3d (%d lines)\n' "$voice" "$rate" "$ok" "$total" "$printed")$'\n'
    done
done

log "recognising out-of-grammar speech"
oog_accepted=0 oog_total=0 short_accepted=0 short_total=0
for voice in "${VOICES[@]}"; do
    run_measured "$WORK/oog_$voice.out" "$WORK/oog_$voice.mem" "$ENGINE" recognize "$GRAMMAR" \
        "$WORK/oog_$voice.wav" >/dev/null
    accepted=$(grep -cv '^false ' "$WORK/oog_$voice.out" || true)
    # A sentence split into two utterances could count twice; never count more than one per sentence.
    ((accepted > N_OOG)) && accepted=$N_OOG
    oog_accepted=$((oog_accepted + accepted)) oog_total=$((oog_total + N_OOG))
    run_measured "$WORK/short_$voice.out" "$WORK/short_$voice.mem" "$ENGINE" recognize "$GRAMMAR" \
        "$WORK/short_$voice.wav" >/dev/null
    accepted=$(grep -cv '^false ' "$WORK/short_$voice.out" || true)
    ((accepted > N_SHORT)) && accepted=$N_SHORT
    short_accepted=$((short_accepted + accepted)) short_total=$((short_total + N_SHORT))
done

# ---------------------------------------------------------------------------------------------------------------
# End of speech -> Recognition: speech is written into a FIFO at real speed, followed by the silence the live
# end-pointer needs; the time runs from the last speech sample written to the engine printing the rule.
LATENCY=$(
    cat <<'EOF'
import subprocess, sys, threading, time
engine, grammar, fifo, raw, silence = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5])
rate, chunk = 16000, 1600
speech = open(raw, 'rb').read()
lead = 2 * int(0.3 * rate)
audio = bytes(lead) + speech + bytes(2 * int(silence * rate))
proc = subprocess.Popen([engine, 'recognize', grammar, fifo], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
printed = []
reader = threading.Thread(target=lambda: printed.append((proc.stdout.readline(), time.monotonic())))
reader.start()
with open(fifo, 'wb', buffering=0) as out:
    start = time.monotonic()
    for i in range(0, len(audio), chunk * 2):
        delay = start + i / 2 / rate - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        out.write(audio[i:i + chunk * 2])
end_of_speech = start + (lead + len(speech)) / 2 / rate
reader.join()
proc.wait()
line, at = printed[0]
print(f'{at - end_of_speech:.3f}' if line.strip() else 'none')
EOF
)
log "measuring end of speech -> Recognition ($LATENCY_RUNS commands, real-time feed)"
mkfifo "$WORK/mic.fifo"
latencies=()
for ((i = 0; i < LATENCY_RUNS; i++)); do
    src=$(printf '%s/cmd_slt_1.0/%03d.wav' "$WORK" $((i * N_COMMANDS / LATENCY_RUNS)))
    sox "$src" -t raw -r 16000 -c 1 -b 16 -e signed "$WORK/speech.raw" \
        silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
    latencies+=("$(python3 -c "$LATENCY" "$ENGINE" "$GRAMMAR" "$WORK/mic.fifo" "$WORK/speech.raw" "$ENDPOINT_SILENCE")")
done
latency_median=$(printf '%s\n' "${latencies[@]}" | grep -v none | sort -n | awk '{a[NR]=$1} END {print NR ? a[int((NR+1)/2)] : "none"}')

# ---------------------------------------------------------------------------------------------------------------
# Dictation on the testdata recordings, next to pocketsphinx_continuous on the same files.
WER=$(
    cat <<'EOF'
import re, sys
def words(text):
    return re.sub(r'</?s>|\([^)]*\)', ' ', text).lower().split()
pairs = [l.split('\t') for l in open(sys.argv[1]).read().splitlines() if l]
errors = total = 0
for ref_text, hyp_text in (p + [''] if len(p) == 1 else p for p in pairs):
    ref, hyp = words(ref_text), words(hyp_text)
    row = list(range(len(hyp) + 1))
    for i, r in enumerate(ref, 1):
        prev, row = row, [i] + [0] * len(hyp)
        for j, h in enumerate(hyp, 1):
            row[j] = min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (r != h))
    errors += row[-1]
    total += len(ref)
print(f'{100.0 * errors / total:.1f}' if total else 'n/a')
EOF
)
dict_files=() dict_refs=()
if [[ -d $TESTDATA ]]; then
    while IFS= read -r line; do
        id=$(sed -E 's/.*\(([^)]*)\)\s*$/\1/' <<<"$line")
        for dir in cards librivox; do
            if [[ -f $TESTDATA/$dir/$id.wav ]]; then
                dict_files+=("$TESTDATA/$dir/$id.wav")
                dict_refs+=("$(sed -E 's/\([^)]*\)\s*$//' <<<"$line")")
            fi
        done
    done < <(cat "$TESTDATA/cards/cards.transcription" "$TESTDATA/librivox/transcription" 2>/dev/null)
fi
dict_empty=0 dict_failed=() dict_good=() sayo_wer="n/a" ps_wer="n/a (pocketsphinx command not installed)" dict_rtf="n/a" dict_mem=0
if ((${#dict_files[@]})); then
    log "dictating ${#dict_files[@]} testdata recordings"
    : >"$WORK/sayo.pairs"
    : >"$WORK/ps.pairs"
    for i in "${!dict_files[@]}"; do
        # A recording the engine fails on scores as no text and is named in the report.
        status=0
        "$ENGINE" dictate "${dict_files[$i]}" >"$WORK/dictate.out" 2>"$WORK/last.stderr" || status=$?
        if ((status != 0)); then
            dict_failed+=("$(basename "${dict_files[$i]}") (exit $status)")
        else
            dict_good+=("${dict_files[$i]}")
        fi
        hyp=$(grep -Ev '^[0-9]+ ' "$WORK/dictate.out" | tr '\n' ' ' || true)
        [[ -z ${hyp// /} ]] && dict_empty=$((dict_empty + 1))
        printf '%s\t%s\n' "${dict_refs[$i]}" "$hyp" >>"$WORK/sayo.pairs"
        if command -v pocketsphinx_continuous >/dev/null; then
            hyp=$(pocketsphinx_continuous -infile "${dict_files[$i]}" -logfn /dev/null 2>/dev/null | tr '\n' ' ' || true)
            printf '%s\t%s\n' "${dict_refs[$i]}" "$hyp" >>"$WORK/ps.pairs"
        fi
    done
    sayo_wer=$(python3 -c "$WER" "$WORK/sayo.pairs")
    command -v pocketsphinx_continuous >/dev/null && ps_wer=$(python3 -c "$WER" "$WORK/ps.pairs")
    # Real-time factor and memory on the decodable recordings joined into one run, so start-up weighs little.
    if ((${#dict_good[@]})); then
        joined=()
        for f in "${dict_good[@]}"; do joined+=("$f" "$WORK/silence.wav"); done
        sox "${joined[@]}" "$WORK/dictation.wav"
        wall=$(run_measured "$WORK/dictation.out" "$WORK/dictation.mem" "$ENGINE" dictate "$WORK/dictation.wav")
        dict_rtf=$(python3 -c "print(f'{$wall / $(duration "$WORK/dictation.wav"):.3f}')")
        dict_mem=$(cat "$WORK/dictation.mem")
    fi
fi

# ---------------------------------------------------------------------------------------------------------------
# 1000 words into a 48 kHz 16-bit stereo WAV: sayo-engine say against espeak-ng -w followed by sox (best of 3).
log "writing 1000 words to 48 kHz stereo WAV"
SENTENCE="the quick brown fox jumps over the lazy dog while seven children watch from the garden and laugh"
TEXT=""
for ((i = 0; i < 1000 / 18; i++)); do TEXT+="$SENTENCE. "; done
TEXT+="one two three four five six seven eight nine ten"
n_words=$(wc -w <<<"$TEXT")
best() { tr ' ' '\n' | sort -n | head -1; }
say_times="" pipe_times=""
for _ in 1 2 3; do
    say_times+="$(run_measured /dev/null "$WORK/say.mem" "$ENGINE" say "$TEXT" -o "$WORK/say.wav") "
    start=$(now)
    espeak-ng -w "$WORK/espeak.wav" "$TEXT" && sox -V1 "$WORK/espeak.wav" -r 48000 -c 2 -b 16 "$WORK/pipe.wav"
    pipe_times+="$(elapsed "$start" "$(now)") "
done
say_best=$(best <<<"${say_times% }")
pipe_best=$(best <<<"${pipe_times% }")
say_mem=$(cat "$WORK/say.mem")
say_format=$(soxi "$WORK/say.wav" 2>/dev/null | awk -F': ' '/Sample Rate/ {r=$2} /Channels/ {c=$2} END {print r " Hz, " c " ch"}')
speedup=$(python3 -c "print(f'{$pipe_best / $say_best:.2f}' if $say_best > 0 else 'n/a')")

# ---------------------------------------------------------------------------------------------------------------
verdict() { python3 -c "print('PASS' if $1 else 'FAIL')" 2>/dev/null || echo "n/a"; }
accuracy=$(python3 -c "print(f'{100.0 * $cmd_correct / $cmd_total:.1f}')")
false_accepts=$(python3 -c "print(f'{100.0 * $oog_accepted / $oog_total:.1f}')")
cmd_rtf=$(python3 -c "print(f'{$cmd_wall / $cmd_audio:.3f}')")
if [[ $latency_median == none ]]; then
    latency_ms=none latency_verdict=FAIL
else
    latency_ms=$(python3 -c "print(round(1000 * $latency_median))")
    latency_verdict=$(verdict "$latency_ms <= 600")
fi
all_latencies=$(printf '%s ' "${latencies[@]}")
if [[ $sayo_wer != n/a && $ps_wer =~ ^[0-9.]+$ ]]; then
    wer_verdict=$(verdict "$sayo_wer <= $ps_wer")
else
    wer_verdict="n/a"
fi
kb_to_mb() { python3 -c "print(f'{$1 / 1024:.0f} MB' if $1 else 'n/a')"; }

echo
echo "Per voice and rate (correct/commands):"
printf '%s' "$per_combo" | sed 's/^/  /'
if [[ -s $WORK/misses.txt ]]; then
    echo "Commands not recognised (expected -> heard):"
    sed 's/^/  /' "$WORK/misses.txt"
fi
echo "Dictation recordings that gave no text: $dict_empty of ${#dict_files[@]}"
if ((${#dict_failed[@]})); then
    echo "Dictation recordings on which sayo-engine failed: ${dict_failed[*]}"
fi
echo "End of speech -> Recognition, each run (s): $all_latencies"
echo
printf '%-48s %-40s %-11s %s\n' "Measure" "Result" "Target" "Verdict"
printf '%-48s %-40s %-11s %s\n' "------------------------------------------------" "----------------------------------------" \
    "-----------" "-------"
row() { printf '%-48s %-40s %-11s %s\n' "$1" "$2" "$3" "$4"; }
row "Command accuracy (flite, 4 voices x 3 rates)" "$accuracy % ($cmd_correct/$cmd_total)" ">= 97 %" \
    "$(verdict "$accuracy >= 97")"
row "Out-of-grammar false accepts" "$false_accepts % ($oog_accepted/$oog_total)" "<= 5 %" \
    "$(verdict "$false_accepts <= 5")"
row "Short non-command phrases accepted" "$(python3 -c "print(f'{100.0 * $short_accepted / $short_total:.1f}')") % ($short_accepted/$short_total)" "-" ""
row "End of speech -> Recognition (median)" "$latency_ms ms" "<= 600 ms" \
    "$latency_verdict"
row "Dictation WER, sayo-engine (testdata)" "$sayo_wer %" "<= command" "$wer_verdict"
row "Dictation WER, pocketsphinx_continuous" "$ps_wer" "-" ""
row "Real-time factor, commands (wall, incl. start)" "$cmd_rtf" "-" ""
row "Real-time factor, dictation (wall, incl. start)" "$dict_rtf" "-" ""
row "1000 words -> 48 kHz WAV, sayo-engine say" "$say_best s ($say_format)" "-" ""
row "1000 words -> 48 kHz WAV, espeak-ng -w + sox" "$pipe_best s" "-" ""
row "WAV writing speed-up" "${speedup}x" ">= 1.5x" "$(verdict "$speedup >= 1.5")"
row "Peak memory, recognize" "$(kb_to_mb "$cmd_mem")" "-" ""
row "Peak memory, dictate" "$(kb_to_mb "$dict_mem")" "-" ""
row "Peak memory, say" "$(kb_to_mb "$say_mem")" "-" ""
echo
echo "Grammar: $GRAMMAR ($N_COMMANDS spoken commands)."
echo "Latency: speech fed through a FIFO at real speed and decoded as it arrives; timed from the last speech sample" \
    "written to the engine printing the rule."
echo "Words in the WAV text: $n_words. Command audio is synthetic (flite); real voices will score lower."
