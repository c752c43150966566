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
    xvfb x11-utils xdotool xclip imagemagick libxml2-utils python3 xdg-utils
    libxml2-dev clang libclang-rt-14-dev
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

# Starts a private JACK server on the dummy driver; sets JACK_DEFAULT_SERVER and QUORVANE_JACK_PID.
quorvane_start_jack() {
    local name="quorvane-$$-$RANDOM"
    export JACK_DEFAULT_SERVER="$name"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime --name "$name" -d dummy -r 48000 -p 256 -C 2 -P 2 >"${TMPDIR:-/tmp}/$name.log" 2>&1 &
    QUORVANE_JACK_PID=$!
    for _ in $(seq 1 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "JACK dummy server did not start:" >&2
    cat "${TMPDIR:-/tmp}/$name.log" >&2
    return 1
}

quorvane_stop_servers() {
    [ -n "${QUORVANE_JACK_PID:-}" ] && kill "$QUORVANE_JACK_PID" 2>/dev/null && wait "$QUORVANE_JACK_PID" 2>/dev/null
    [ -n "${QUORVANE_XVFB_PID:-}" ] && kill "$QUORVANE_XVFB_PID" 2>/dev/null && wait "$QUORVANE_XVFB_PID" 2>/dev/null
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
