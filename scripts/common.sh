# Sourced by the README's commands: installs what is missing, configures and builds.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"
# On a machine shared with other builds, BLURBWISE_BUILD_JOBS and BLURBWISE_TEST_JOBS hold the
# build and the suite below all of its cores.
build_jobs=${BLURBWISE_BUILD_JOBS:-$(nproc)}
test_jobs=${BLURBWISE_TEST_JOBS:-$(nproc)}

# install_missing_packages [LIST]: the packages of LIST (scripts/packages.txt by default). A name
# that ends in "?" is installed where the distribution has such a package, and passed over where
# it has none; without one to install beside it, the package lists are not brought up to date
# just for it.
install_missing_packages() {
    local wanted missing=() optional=() p
    mapfile -t wanted < <(grep -v '^\s*\(#\|$\)' "${1:-$top/scripts/packages.txt}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "${p%\?}" 2>/dev/null | grep -q 'install ok installed' && continue
        if [ "${p%\?}" != "$p" ]; then optional+=("${p%\?}"); else missing+=("$p"); fi
    done
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    [ ${#missing[@]} -eq 0 ] || "${sudo[@]}" apt-get update -qq
    for p in "${optional[@]}"; do
        [ -z "$(apt-cache show --no-all-versions "$p" 2>/dev/null)" ] || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build [CMAKE_OPTION...] [-- TARGET...]: configures $build on its first use only.
configure_and_build() {
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$top" -B "$build" -G Ninja "${options[@]}"
    fi
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$build" --parallel "$build_jobs" --target "${targets[@]}"
    else
        cmake --build "$build" --parallel "$build_jobs"
    fi
}

# run_suite [CTEST_OPTION...]: runs the built tests in $build, as the user who runs it.
run_suite() {
    (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$test_jobs" --timeout 600 "$@")
}

# The ordinary account that scripts/test-as-user runs the suite under.
test_user=blurbwise-test

# as_test_user COMMAND...: runs COMMAND as $test_user, with its groups and an environment of its own.
as_test_user() {
    setpriv --reuid="$test_user" --regid="$test_user" --init-groups --reset-env "$@"
}

# enter_checkout_test_user_reaches SCRIPT [ARGUMENT...]: as root, makes sure that $test_user exists
# and can read the checkout. Below a folder it cannot enter (a clone in /root), SCRIPT (a path below
# the checkout) starts again in a mount namespace of its own, with the checkout bound to a folder
# that everyone may enter; the binding ends with it, and the build tree is made there.
enter_checkout_test_user_reaches() {
    if ! id -u "$test_user" > /dev/null 2>&1; then
        useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$test_user"
    fi
    if ! as_test_user test -x "$top"; then
        if [ -n "${BLURBWISE_BOUND_CHECKOUT:-}" ]; then
            echo "$test_user cannot enter $top, not even where the checkout was bound" >&2
            exit 1
        fi
        local script place
        script=$(realpath --relative-to="$top" -- "$1")
        shift
        place=/tmp/blurbwise-checkout-$(printf '%s' "$top" | sha256sum | cut -c1-16)
        mkdir -p -- "$place"
        chmod 755 -- "$place"
        echo "$test_user cannot enter $top: the run goes on with the checkout bound to $place."
        exec env BLURBWISE_BOUND_CHECKOUT=1 unshare --mount --propagation private \
            sh -c 'mount --bind "$0" "$1" && cd "$1" && shift && exec bash "$@"' "$top" "$place" "$place/$script" "$@"
    fi
    # A clone made with a strict umask: the ordinary user could not read the sources the tests read.
    if [ -n "$(find "$top" -path "$top/.git" -prune -o ! -perm -o=r -print -quit)" ]; then
        if [ -z "${CI:-}" ]; then
            echo "Some files of $top cannot be read by other users; chmod -R o+rX it to run the suite as $test_user." >&2
            exit 1
        fi
        chmod -R o+rX -- "$top"
    fi
}

# run_suite_as_test_user [CTEST_OPTION...]: runs the built tests in $build as $test_user, whose home
# and temporary folder are a folder of its own, removed afterwards. The build tree stays root's:
# only the folder where CTest keeps its logs is handed over, so that a test that writes into the
# build tree fails here.
run_suite_as_test_user() {
    local scratch status=0
    scratch=$(mktemp -d /tmp/blurbwise-test-run.XXXXXX)
    mkdir -p -- "$scratch/home" "$scratch/tmp" "$scratch/runtime" "$build/Testing/Temporary"
    chmod 700 -- "$scratch/runtime"
    chown -R "$test_user:" -- "$scratch" "$build/Testing"
    chmod 755 -- "$scratch"
    as_test_user env HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" \
        ${LANG:+LANG="$LANG"} ${LC_ALL:+LC_ALL="$LC_ALL"} ${TZ:+TZ="$TZ"} ${CI:+CI="$CI"} QT_QPA_PLATFORM=offscreen \
        ctest --test-dir "$build" --output-on-failure --parallel "$test_jobs" --timeout 600 "$@" || status=$?
    rm -rf -- "$scratch"
    return $status
}
