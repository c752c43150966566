# Shared by scripts/run and scripts/test. Sourced, not run.

QUORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build, the app and the tests need.
QUORVANE_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libasound2-dev libjack-jackd2-dev jackd2
    libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb x11-utils xdotool xclip imagemagick libxml2-utils python3 xdg-utils clang-format
    desktop-file-utils appstream dpkg-dev file
    libxml2-dev clang libclang-rt-14-dev strace
    pipewire pipewire-bin pipewire-jack help2man
    libfftw3-dev
)

quorvane_install_packages() {
    local missing=()
    for p in "${QUORVANE_PACKAGES[@]}" "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# quorvane_build BUILD_DIR [cmake options...] [-- targets...]
quorvane_build() {
    local dir="$1"; shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ "${1:-}" = "--" ] && shift && targets=("$@")
    cmake -S "$QUORVANE_ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" --target "${targets[@]}"
    else
        cmake --build "$dir"
    fi
}

# Starts a virtual display with the window-manager atoms a JUCE window needs to advertise its
# close protocol; sets DISPLAY and QUORVANE_XVFB_PID.
quorvane_start_xvfb() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] || break
    done
    Xvfb ":$n" -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    QUORVANE_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.05
    done
    # A JUCE window advertises its close protocol only when these atoms already exist, and an
    # alert window needs WM_STATE. Naming them in a root-window property interns them;
    # -noreset keeps them for the server's life.
    local atom
    for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_STATE; do
        xprop -root -f "QUORVANE_$atom" 32a -set "QUORVANE_$atom" "$atom"
    done
}

# quorvane_start_jack [--realtime-if-granted] [NAME [LOG_FILE]]
# Starts a private JACK server NAME on the dummy driver (48 kHz, 256-sample periods, 2 inputs and
# 2 outputs) and waits until it answers; sets JACK_DEFAULT_SERVER, JACK_NO_START_SERVER (so that
# no client starts a server of its own) and QUORVANE_JACK_PID. The tests run it without
# real-time scheduling, as a busy machine would; --realtime-if-granted asks for it when the
# system grants it (without it a busy machine makes the dummy driver's periods late).
quorvane_start_jack() {
    local realtime="--no-realtime"
    if [ "${1:-}" = "--realtime-if-granted" ]; then
        shift
        chrt -f 10 true 2>/dev/null && realtime="--realtime"
    fi
    local name="${1:-quorvane-$$-$RANDOM}"
    local log="${2:-${TMPDIR:-/tmp}/$name.log}"
    export JACK_DEFAULT_SERVER="$name"
    export JACK_NO_START_SERVER=1
    export JACK_NO_AUDIO_RESERVATION=1
    jackd "$realtime" --name "$name" -d dummy -r 48000 -p 256 -C 2 -P 2 >"$log" 2>&1 &
    QUORVANE_JACK_PID=$!
    for _ in $(seq 1 300); do
        jack_lsp >/dev/null 2>&1 && return 0
        quorvane_process_running "$QUORVANE_JACK_PID" || break
        sleep 0.1
    done
    echo "JACK dummy server did not start:" >&2
    cat "$log" >&2
    return 1
}

# quorvane_patch_loopback SOURCE_PORT TARGET_PORT: the virtual loop-back cable, until it is
# stopped (run it in the background). Patches the loop once each time the ports appear (a device
# restart, or a new start of the application, re-creates them) and says so in a line
# "loopback: connected SOURCE -> TARGET"; a loop that someone removes while the ports exist
# stays removed.
quorvane_patch_loopback() {
    local from="$1" to="$2" patched=0 ports
    while true; do
        ports="$(jack_lsp 2>/dev/null || true)"
        if grep -qx "$from" <<<"$ports" && grep -qx "$to" <<<"$ports"; then
            if [ "$patched" -eq 0 ]; then
                if jack_connect "$from" "$to" 2>/dev/null \
                    || jack_lsp -c "$from" 2>/dev/null | grep -qx "   $to"; then
                    echo "loopback: connected $from -> $to"
                    patched=1
                fi
            fi
        else
            patched=0
        fi
        sleep 0.2
    done
}

# Starts a private, headless PipeWire graph (tests/support/pipewire/test-graph.conf: a null sink
# "loop" whose monitor ports close a loop-back through it, a silent source "system" with physical
# capture ports, a timer-driven dummy driver; 48 kHz, quantum 256) in a fresh 0700 runtime
# folder, with no D-Bus and no session manager, and waits until PipeWire's JACK layer lists its
# ports. Sets QUORVANE_PIPEWIRE_RUNTIME_DIR (what the tests look for) and QUORVANE_PIPEWIRE_PID;
# the rest of the shell's environment is left alone, so that the JACK programs of this shell
# still reach the private jackd. Run a program on the graph with quorvane_on_pipewire.
quorvane_start_pipewire() {
    local runtime
    runtime="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-pipewire.XXXXXX")"
    chmod 700 "$runtime"
    QUORVANE_PIPEWIRE_RUNTIME_DIR="$runtime"
    export QUORVANE_PIPEWIRE_RUNTIME_DIR
    env -u DBUS_SESSION_BUS_ADDRESS -u DBUS_SYSTEM_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime" \
        pipewire -c "$QUORVANE_ROOT/tests/support/pipewire/test-graph.conf" >"$runtime/pipewire.log" 2>&1 &
    QUORVANE_PIPEWIRE_PID=$!
    for _ in $(seq 1 300); do
        quorvane_on_pipewire jack_lsp 2>/dev/null | grep -q '^loop:monitor_FL$' && return 0
        quorvane_process_running "$QUORVANE_PIPEWIRE_PID" || break
        sleep 0.1
    done
    echo "PipeWire did not start:" >&2
    cat "$runtime/pipewire.log" >&2
    return 1
}

# quorvane_on_pipewire COMMAND [ARGS...]: runs a command on the private PipeWire graph, JACK
# programs through PipeWire's JACK layer (pw-jack).
quorvane_on_pipewire() {
    env -u JACK_DEFAULT_SERVER XDG_RUNTIME_DIR="$QUORVANE_PIPEWIRE_RUNTIME_DIR" PIPEWIRE_RUNTIME_DIR="$QUORVANE_PIPEWIRE_RUNTIME_DIR" \
        JACK_NO_START_SERVER=1 pw-jack "$@"
}

# Stops the graph that this shell started, and removes its runtime folder. A script started
# beside a running graph (scripts/loopback from a test, say) inherits the folder's name but not
# the process id: it leaves both alone.
quorvane_stop_pipewire() {
    [ -n "${QUORVANE_PIPEWIRE_PID:-}" ] || return 0
    quorvane_stop_process "$QUORVANE_PIPEWIRE_PID"
    QUORVANE_PIPEWIRE_PID=""
    if [ -n "${QUORVANE_PIPEWIRE_RUNTIME_DIR:-}" ]; then
        rm -rf "$QUORVANE_PIPEWIRE_RUNTIME_DIR"
        unset QUORVANE_PIPEWIRE_RUNTIME_DIR
    fi
}

# True while the process exists and has not ended (a child that ended stays a zombie until
# this shell waits for it).
quorvane_process_running() {
    local state
    state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1
    [[ "$state" != Z* ]]
}

# Stops a server started by this shell: SIGTERM, then waits for it (a JACK server killed with
# SIGKILL keeps one of the few shared-memory slots). Only a server that has not gone after
# 20 seconds gets SIGKILL. Never fails, so that the rest of a clean-up always runs.
quorvane_stop_process() {
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 200); do
        quorvane_process_running "$pid" || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

quorvane_stop_servers() {
    quorvane_stop_pipewire
    quorvane_stop_process "${QUORVANE_JACK_PID:-}"
    quorvane_stop_process "${QUORVANE_XVFB_PID:-}"
    QUORVANE_JACK_PID=""
    QUORVANE_XVFB_PID=""
}

# Builds the archive reader's fuzz target (clang, libFuzzer, address and undefined-behaviour
# sanitizers) in build-fuzz.
quorvane_build_fuzzer() {
    CC=clang CXX=clang++ quorvane_build "$QUORVANE_ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCHMARKS=OFF -- ArchiveFuzzer
}

# quorvane_run_fuzzer [libFuzzer options...]: starts from the seed corpus in fuzz/corpus; inputs
# it finds go to a scratch folder, so the tree is left as it is. Every run saves an archive, and
# a save waits for the disk (fsync): the target works in memory (/dev/shm) where there is one,
# which makes it about three times faster on a busy machine.
quorvane_run_fuzzer() {
    local scratch rc=0 work="${TMPDIR:-/tmp}"
    [ -d /dev/shm ] && [ -w /dev/shm ] && work=/dev/shm
    scratch="$(TMPDIR="$work" mktemp -d)"
    TMPDIR="$work" "$QUORVANE_ROOT/build-fuzz/fuzz/ArchiveFuzzer" -dict="$QUORVANE_ROOT/fuzz/archive.dict" -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 "$@" "$scratch" "$QUORVANE_ROOT/fuzz/corpus" || rc=$?
    rm -rf "$scratch"
    return $rc
}
