# Sourced by the window benchmarks: a folder of their own ($tmp) with a copy
# of the program from $build, a channel folder for later starts (so a
# running Quarn of the user's takes no start) and a WIN.INI folder (so the
# user's is left alone), and an X display: $DISPLAY,
# else an Xvfb of its own. On exit the program started as $first (if any),
# the Xvfb and the folder go.
tmp="$(mktemp -d)"
xvfb=""
first=""
cleanup() {
  [ -z "$first" ] || kill "$first" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 150 190); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi

cp "$build/bin/quarn" "$tmp/"
for f in "$build"/bin/*.so* "$build/bin/gmsnds.tab"; do ln -s "$f" "$tmp/"; done
mkdir -m 700 "$tmp/run" "$tmp/config"
export XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config"

# A profile for the copy that opens no device and plays nothing by itself.
write_quiet_profile() {
  printf '[Config]\nMidiOutPorts=0\n[Options]\nAutoStart=0\nAutoLoad=0\n[Devices]\nMidiApi=none\n' \
    > "$tmp/quarn.ini"
}
