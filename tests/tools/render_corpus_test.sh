#!/usr/bin/env bash
# tools/render-corpus as users run it, on the player of this build:
#
#   render_corpus_test.sh CASE RENDER_CORPUS QUMPLAY MIDI_DIR SANITIZED
#
# CASE is usage, names, options, resume, other_hosts or shared_midi. Every rendered
# file is compared byte for byte with `qumplay --render` of the same song run
# on its own. Exit 0 passed, 1 failed, 77 skipped.
set -uo pipefail
unset CDPATH

case_name=$1 tool=$2 qumplay=$3 midi_dir=$4 sanitized=${5:-0}
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
cd "$tmp" || exit 1
failures=0
readonly header=$'file\tseconds\tstatus\tsha256'

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

expect_eq() {  # actual, expected, what
  [ "$1" = "$2" ] || fail "$3: got '$1', expected '$2'"
}

# The manifest column (2 seconds, 3 status, 4 sha256) of the line whose
# file column is KEY, escaped as the manifest writes it.
field() {  # manifest, key, column
  KEY=$2 awk -F '\t' -v column="$3" '$1 == ENVIRON["KEY"] { print $column; found = 1 } END { exit !found }' "$1"
}

sha() { local h; h=$(sha256sum <"$1") && printf '%s' "${h%% *}"; }

# A one-note Standard MIDI File: format 0, 96 ticks a quarter, the note
# held one quarter (half a second at the default tempo), so that every
# fixture sounds different and a mixed-up output shows.
make_song() {  # path, note number
  mkdir -p -- "$(dirname -- "$1")"
  local note
  note=$(printf '\\x%02x' "$2")
  # shellcheck disable=SC2059  # the note is a byte escape
  printf "MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x0f\x00\x90${note}\x64\x60\x80${note}\x40\x00\xff\x2f\x00" >"$1"
}

# qumplay on its own: rc, the WAV in $tmp/reference.wav and its message in
# $tmp/reference.err.
reference() {  # song
  rm -f reference.wav
  "$qumplay" --render "$tmp/reference.wav" "$1" 2>"$tmp/reference.err" </dev/null
}

# Checks one input that should have rendered: the output equals the serial
# render and the manifest says ok with its hash.
expect_rendered() {  # manifest, key, song, output
  if ! reference "$3"; then
    fail "qumplay alone cannot render $3: $(cat reference.err)"
    return
  fi
  if [ ! -f "$4" ]; then
    fail "no output $4 for $3"
  elif ! cmp -s reference.wav "$4"; then
    fail "$4 differs from the serial render of $3"
  fi
  expect_eq "$(field "$1" "$2" 3)" ok "status of $2"
  expect_eq "$(field "$1" "$2" 4)" "$(sha reference.wav)" "sha256 of $2"
  [[ $(field "$1" "$2" 2) =~ ^[0-9]+\.[0-9]{3}$ ]] || fail "seconds of $2: '$(field "$1" "$2" 2)'"
}

# A spy in front of the player: it logs the song of every render, and the
# folder it ran in, then runs the real one.
make_spy() {
  cat >"$tmp/spy" <<EOF
#!/usr/bin/env bash
printf '%s\t%s\n' "\$PWD" "\${!#}" >>"$tmp/spy.log"
exec "$qumplay" "\$@"
EOF
  chmod +x "$tmp/spy"
  : >"$tmp/spy.log"
}
spied_songs() { cut -f 2 "$tmp/spy.log" | LC_ALL=C sort; }

check_usage() {
  # Each wrong call ends with status 2, says why on stderr and writes nothing.
  make_song song.mid 60
  local calls=(
    ""
    "out"
    "--bogus out song.mid"
    "-j 0 out song.mid"
    "-j x out song.mid"
    "--voices 0 out song.mid"
    "--voices 256 out song.mid"
    "--format aiff out song.mid"
    "--tones missing.dat out song.mid"
    "--slf missing.list out song.mid"
    "--qumplay ./missing out song.mid"
    "out missing.mid"
    "-j"
  )
  for call in "${calls[@]}"; do
    rm -rf out
    # shellcheck disable=SC2086  # the table's words
    "$tool" --qumplay "$qumplay" $call >stdout 2>stderr
    local rc=$?
    expect_eq "$rc" 2 "exit status of render-corpus $call"
    [ -s stderr ] || fail "render-corpus $call says nothing on stderr"
    [ ! -e out/manifest.tsv ] || fail "render-corpus $call wrote a manifest"
  done
  # A manifest that is not one is left alone.
  mkdir -p out && echo "my notes" >out/manifest.tsv
  "$tool" --qumplay "$qumplay" out song.mid 2>stderr
  expect_eq "$?" 2 "exit status over a foreign manifest.tsv"
  expect_eq "$(cat out/manifest.tsv)" "my notes" "a foreign manifest.tsv"
  [ ! -e out/song.wav ] || fail "rendered over a foreign manifest.tsv"

  "$tool" --help >stdout 2>stderr
  expect_eq "$?" 0 "exit status of --help"
  for word in OUT_DIR manifest.tsv --sshlogin --slf --bar --format --tones --voices --qumplay -j; do
    grep -q -e "$word" stdout || fail "--help does not tell of $word"
  done
}

# The odd names' tree: every name a shell could trip on, equal base names
# in two folders, extensions in any case, two songs for one output, a
# damaged song and files that are no songs.
make_tree() {
  make_song "in/-lead dash.mid" 60
  make_song "in/sub dir/it's \"q\" \$(touch PWNED) \`touch PWNED\`.KAR" 62
  make_song "in/a/song.mid" 64
  make_song "in/b/song.Midi" 67
  make_song "in/deep/er/tab	name.mid" 69
  make_song $'in/nl\nname.mid' 71
  make_song "in/c/dup.mid" 72
  make_song "in/c/dup.kar" 74
  make_song "in/song.mid.bak" 76
  : >in/broken.mid
  echo "not a song" >in/notes.txt
}

check_names() {
  make_tree
  "$tool" -j3 --qumplay "$qumplay" out in >stdout 2>stderr
  expect_eq "$?" 1 "exit status with a damaged song and a collision"
  local manifest=out/manifest.tsv
  expect_eq "$(head -n 1 $manifest)" "$header" "manifest header"
  expect_eq "$(tail -n +2 $manifest | cut -f 1 | LC_ALL=C sort | tr '\n' '|')" \
    "in/-lead dash.mid|in/a/song.mid|in/b/song.Midi|in/broken.mid|in/c/dup.kar|in/c/dup.mid|in/deep/er/tab\\tname.mid|in/nl\\nname.mid|in/sub dir/it's \"q\" \$(touch PWNED) \`touch PWNED\`.KAR|" \
    "the manifest's files"
  tail -n +2 $manifest | LC_ALL=C sort -c -t $'\t' -k1,1 || fail "manifest not sorted by file"

  expect_rendered $manifest "in/-lead dash.mid" "in/-lead dash.mid" "out/-lead dash.wav"
  expect_rendered $manifest "in/sub dir/it's \"q\" \$(touch PWNED) \`touch PWNED\`.KAR" \
    "in/sub dir/it's \"q\" \$(touch PWNED) \`touch PWNED\`.KAR" "out/sub dir/it's \"q\" \$(touch PWNED) \`touch PWNED\`.wav"
  expect_rendered $manifest "in/a/song.mid" "in/a/song.mid" "out/a/song.wav"
  expect_rendered $manifest "in/b/song.Midi" "in/b/song.Midi" "out/b/song.wav"
  expect_rendered $manifest 'in/deep/er/tab\tname.mid' "in/deep/er/tab	name.mid" "out/deep/er/tab	name.wav"
  expect_rendered $manifest 'in/nl\nname.mid' $'in/nl\nname.mid' $'out/nl\nname.wav'
  [ -z "$(find "$tmp" -name PWNED)" ] || fail "a file name ran as a command"

  # Two songs for one output: one renders, the other fails and says why.
  local kar mid
  kar=$(field $manifest in/c/dup.kar 3) mid=$(field $manifest in/c/dup.mid 3)
  case "$kar $mid" in
    "ok failed:collision") expect_rendered $manifest in/c/dup.kar in/c/dup.kar out/c/dup.wav ;;
    "failed:collision ok") expect_rendered $manifest in/c/dup.mid in/c/dup.mid out/c/dup.wav ;;
    *) fail "in/c/dup.kar and in/c/dup.mid: '$kar' and '$mid'" ;;
  esac
  grep -q "in/c/dup\..* (failed:collision): renders to $tmp/out/c/dup.wav" stderr || fail "collision not reported"

  # The damaged song fails as qumplay alone fails on it, with its message.
  reference "$tmp/in/broken.mid"
  local rc=$?
  [ $rc -ne 0 ] || fail "qumplay renders an empty file"
  expect_eq "$(field $manifest in/broken.mid 3)" "failed:$rc" "status of the empty song"
  expect_eq "$(field $manifest in/broken.mid 4)" "" "sha256 of the empty song"
  grep -qxF "  in/broken.mid (failed:$rc): $(cat reference.err)" stderr || fail "empty song not reported: $(cat stderr)"
  [ ! -e out/broken.wav ] || fail "output for the empty song"
  # Only the outputs, in the songs' layout.
  expect_eq "$(cd out && find . -mindepth 1 ! -type d -print0 | LC_ALL=C sort -z | tr '\0' '|')" \
    "./-lead dash.wav|./a/song.wav|./b/song.wav|./c/dup.wav|./deep/er/tab	name.wav|./manifest.tsv|./nl"$'\n'"name.wav|./sub dir/it's \"q\" \$(touch PWNED) \`touch PWNED\`.wav|" \
    "the files in OUT_DIR"

  # Named files land at the top; "--" ends the options.
  mkdir direct && cp -- "in/-lead dash.mid" "direct/-lead dash.mid" && cp in/a/song.mid direct/--double.mid
  (cd direct && "$tool" --qumplay "$qumplay" ../out2 -- "-lead dash.mid" --double.mid) 2>stderr
  expect_eq "$?" 0 "exit status for named files"
  expect_rendered out2/manifest.tsv "-lead dash.mid" "direct/-lead dash.mid" "out2/-lead dash.wav"
  expect_rendered out2/manifest.tsv "--double.mid" "direct/--double.mid" "out2/--double.wav"
}

check_options() {
  # A chord: with one voice it sounds otherwise than with the default pool,
  # so a --voices that did not reach the player shows.
  printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x1b%b%b' \
    '\x00\x90\x3c\x64\x00\x40\x64\x00\x43\x64' '\x60\x80\x3c\x40\x00\x40\x40\x00\x43\x40\x00\xff\x2f\x00' >chord.mid
  "$tool" --voices 1 --format flac --qumplay "$qumplay" out chord.mid 2>stderr
  expect_eq "$?" 0 "exit status with --voices and --format"
  "$qumplay" --render reference.flac --voices 1 chord.mid || fail "qumplay alone cannot render chord.mid"
  "$qumplay" --render default.flac chord.mid || fail "qumplay alone cannot render chord.mid"
  cmp -s reference.flac default.flac && fail "one voice sounds as the default pool: the check shows nothing"
  cmp -s reference.flac out/chord.flac || fail "out/chord.flac differs from the serial render with one voice"
  expect_eq "$(field out/manifest.tsv chord.mid 4)" "$(sha reference.flac)" "sha256 of the FLAC output"

  # The tone file reaches the player: one it cannot read fails every song
  # with its message.
  printf 'no tone here\n' >bad.dat
  "$tool" --tones bad.dat --qumplay "$qumplay" out2 chord.mid 2>stderr
  expect_eq "$?" 1 "exit status with a broken tone file"
  "$qumplay" --render reference.wav --tones bad.dat chord.mid 2>reference.err
  local rc=$?
  [ $rc -ne 0 ] || fail "qumplay alone renders with a broken tone file"
  expect_eq "$(field out2/manifest.tsv chord.mid 3)" "failed:$rc" "status with a broken tone file"
  grep -qxF "  chord.mid (failed:$rc): $(cat reference.err)" stderr || fail "broken tone file not reported: $(cat stderr)"
}

check_resume() {
  make_tree
  "$tool" -j3 --qumplay "$qumplay" out in 2>stderr
  expect_eq "$?" 1 "exit status of the first run"
  local before
  before=$(cd out && find . -type f ! -name manifest.tsv -printf '%p %i %T@\n' | LC_ALL=C sort)

  # Again: nothing that rendered renders again; its hash stays.
  make_spy
  "$tool" -j3 --qumplay "$tmp/spy" out in 2>stderr
  expect_eq "$?" 1 "exit status of the second run"
  expect_eq "$(spied_songs | tr '\n' '|')" "$tmp/in/broken.mid|" "songs rendered by the second run"
  expect_eq "$(cd out && find . -type f ! -name manifest.tsv -printf '%p %i %T@\n' | LC_ALL=C sort)" "$before" \
    "outputs after the second run"
  for key in "in/a/song.mid" "in/-lead dash.mid" 'in/nl\nname.mid'; do
    expect_eq "$(field out/manifest.tsv "$key" 3)" skipped "status of $key when its output exists"
    expect_eq "$(field out/manifest.tsv "$key" 2)" "" "seconds of $key when skipped"
  done
  expect_eq "$(field out/manifest.tsv in/a/song.mid 4)" "$(sha out/a/song.wav)" "sha256 of a skipped output"
  reference in/broken.mid
  local rc=$?
  expect_eq "$(field out/manifest.tsv in/broken.mid 3)" "failed:$rc" "status of the empty song, again"

  # An output removed renders again, alone.
  rm out/b/song.wav
  : >"$tmp/spy.log"
  "$tool" -j3 --qumplay "$tmp/spy" out in 2>stderr
  expect_eq "$?" 1 "exit status after an output was removed"
  expect_eq "$(spied_songs | tr '\n' '|')" "$tmp/in/b/song.Midi|$tmp/in/broken.mid|" "songs rendered after an output was removed"
  expect_rendered out/manifest.tsv in/b/song.Midi in/b/song.Midi out/b/song.wav

  # A run over other files adds their lines and keeps the others.
  local earlier
  earlier=$(cat out/manifest.tsv)
  "$tool" --qumplay "$qumplay" out in/song.mid.bak 2>stderr
  expect_eq "$?" 0 "exit status for a named file"
  expect_rendered out/manifest.tsv in/song.mid.bak in/song.mid.bak out/song.mid.bak.wav
  expect_eq "$(grep -v '^in/song.mid.bak	' out/manifest.tsv)" "$earlier" "the other lines after a run over another file"
  tail -n +2 out/manifest.tsv | LC_ALL=C sort -c -t $'\t' -k1,1 || fail "manifest not sorted by file after a merge"
}

check_other_hosts() {
  if ! command -v rsync >/dev/null || ! command -v perl >/dev/null; then
    echo "needs rsync and perl: skipped"
    exit 77
  fi
  # ssh to a host, played here: each host's login folder is its own, and the
  # command gets a fresh environment, as a remote login shell does.
  cat >fakessh <<EOF
#!/usr/bin/env bash
while [ \$# -gt 0 ]; do case \$1 in --) shift; break ;; -[oplic]) shift 2 ;; -*) shift ;; *) break ;; esac; done
host=\$1; shift
[ "\${1-}" = -- ] && shift
mkdir -p "$tmp/home-\$host" && cd "$tmp/home-\$host" || exit 255
exec env -i HOME="$tmp/home-\$host" SHELL=/bin/bash USER="\${USER-}" LOGNAME="\${LOGNAME-}" PATH="\$PATH" ASAN_OPTIONS="\${ASAN_OPTIONS-}" UBSAN_OPTIONS="\${UBSAN_OPTIONS-}" bash -c "\$*"
EOF
  chmod +x fakessh
  make_song "in/-lead dash.mid" 60
  make_song "in/sub dir/it's \"q\" \$(touch PWNED).mid" 62
  make_song "in/a/song.mid" 64
  make_song "in/b/song.mid" 67
  : >in/broken.mid
  make_spy
  "$tool" --qumplay "$tmp/spy" --sshlogin "1/$tmp/fakessh hostA" --sshlogin "1/$tmp/fakessh hostB" out in 2>stderr
  expect_eq "$?" 1 "exit status over other hosts"
  expect_rendered out/manifest.tsv "in/-lead dash.mid" "in/-lead dash.mid" "out/-lead dash.wav"
  expect_rendered out/manifest.tsv "in/sub dir/it's \"q\" \$(touch PWNED).mid" \
    "in/sub dir/it's \"q\" \$(touch PWNED).mid" "out/sub dir/it's \"q\" \$(touch PWNED).wav"
  expect_rendered out/manifest.tsv in/a/song.mid in/a/song.mid out/a/song.wav
  expect_rendered out/manifest.tsv in/b/song.mid in/b/song.mid out/b/song.wav
  [ -z "$(find "$tmp" -name PWNED)" ] || fail "a file name ran as a command"

  # Every job ran on one of the hosts, and each left nothing behind there.
  expect_eq "$(wc -l <"$tmp/spy.log")" 5 "renders over other hosts"
  expect_eq "$(cut -f 1 "$tmp/spy.log" | grep -cv "^$tmp/home-host[AB]/")" 0 "renders outside the hosts' folders"
  expect_eq "$(find "$tmp"/home-host* -type f | wc -l)" 0 "files left on the hosts"
  expect_eq "$(find out -name '.*' ! -name . | wc -l)" 0 "hidden files left in OUT_DIR"

  # A failure names the song as given here, not the copy the host had.
  reference "$tmp/in/broken.mid"
  local rc=$?
  expect_eq "$(field out/manifest.tsv in/broken.mid 3)" "failed:$rc" "status of the empty song over other hosts"
  grep -qxF "  in/broken.mid (failed:$rc): $(cat reference.err)" stderr || fail "empty song not reported: $(cat stderr)"

  # A player that a host does not have fails every job there, and says so.
  rm -rf out
  "$tool" --qumplay /nonexistent/qumplay --sshlogin "1/$tmp/fakessh hostA" out in/a 2>stderr
  expect_eq "$?" 1 "exit status with no player on the host"
  expect_eq "$(field out/manifest.tsv in/a/song.mid 3)" failed:127 "status with no player on the host"
  grep -q "in/a/song.mid (failed:127): .*/nonexistent/qumplay" stderr || fail "missing player not reported: $(cat stderr)"
}

check_shared_midi() {
  [ -d "$midi_dir" ] || { echo "no $midi_dir: skipped"; exit 77; }
  local source
  source=$(cd "$midi_dir" && pwd)
  if [ "$sanitized" = 1 ]; then
    # Instrumented, the whole folder takes minutes: the songs up to 10 kB
    # (the damaged ones among them), linked into a folder of their own.
    mkdir subset
    find "$source" -maxdepth 1 -type f -size -10k -exec ln -s {} subset/ \;
    source=$tmp/subset
  fi
  local songs=()
  while IFS= read -r -d '' song; do songs+=("$song"); done \
    < <(find "$source" -xtype f \( -iname '*.mid' -o -iname '*.midi' -o -iname '*.kar' \) -print0 | LC_ALL=C sort -z)
  [ ${#songs[@]} -gt 0 ] || fail "no songs in $source"

  "$tool" -j4 --qumplay "$qumplay" out "$source" 2>stderr
  local rc=$?
  local manifest=out/manifest.tsv rendered=0 failed_songs=()
  expect_eq "$(head -n 1 $manifest)" "$header" "manifest header"
  expect_eq "$(tail -n +2 $manifest | wc -l)" "${#songs[@]}" "manifest lines"
  tail -n +2 $manifest | LC_ALL=C sort -c -t $'\t' -k1,1 || fail "manifest not sorted by file"
  for song in "${songs[@]}"; do
    local below=${song#"$source"/}
    local output=out/${below%.*}.wav
    if reference "$song"; then
      rendered=$((rendered + 1))
      if ! cmp -s reference.wav "$output"; then fail "$output differs from the serial render"; fi
      expect_eq "$(field $manifest "$song" 3)" ok "status of $song"
      expect_eq "$(field $manifest "$song" 4)" "$(sha reference.wav)" "sha256 of $song"
    else
      local code=$?
      failed_songs+=("$song")
      expect_eq "$(field $manifest "$song" 3)" "failed:$code" "status of $song"
      [ ! -e "$output" ] || fail "output for $song, which qumplay alone refuses"
      grep -qxF "  $song (failed:$code): $(cat reference.err)" stderr || fail "$song not reported"
    fi
  done
  rm -f reference.wav
  # Both kinds are there, or the folder shows nothing.
  if [ $rendered -eq 0 ] || [ ${#failed_songs[@]} -eq 0 ]; then
    fail "$source: $rendered rendered, ${#failed_songs[@]} refused: needs both"
  fi
  expect_eq "$rc" 1 "exit status with damaged songs"

  # Again: only the refused songs are tried, and everything else is skipped.
  local before
  before=$(cd out && find . -type f ! -name manifest.tsv -printf '%p %i %T@\n' | LC_ALL=C sort)
  make_spy
  "$tool" -j4 --qumplay "$tmp/spy" out "$source" 2>stderr
  expect_eq "$?" 1 "exit status of the second run"
  expect_eq "$(spied_songs | tr '\n' '|')" "$(printf '%s|' "${failed_songs[@]}")" "songs rendered by the second run"
  expect_eq "$(cd out && find . -type f ! -name manifest.tsv -printf '%p %i %T@\n' | LC_ALL=C sort)" "$before" \
    "outputs after the second run"
  expect_eq "$(tail -n +2 $manifest | cut -f 3 | grep -c '^skipped$')" "$rendered" "songs skipped by the second run"
}

case $case_name in
  usage) check_usage ;;
  names) check_names ;;
  options) check_options ;;
  resume) check_resume ;;
  other_hosts) check_other_hosts ;;
  shared_midi) check_shared_midi ;;
  *) echo "unknown case $case_name" >&2; exit 1 ;;
esac
[ $failures -eq 0 ] && echo "passed" && exit 0
echo "$failures failed" >&2
exit 1
