#!/usr/bin/env bash
# Times a batch run with a scan on machines that fail (tests/e2e/faults.sh): a resolver that never
# answers, and a network drive whose server is gone. Each against the same run on a sound
# machine, measured in the same run; with PEER (another build of the program, e.g. an older one)
# the peer's times beside. Needs root.
#   bench/faults.sh [PEER_KADMAR]
set -euo pipefail
cd "$(dirname "$0")/.."
peer=${1:-}
[ "$(id -u)" = 0 ] || { echo "bench/faults.sh needs root (namespaces, mounts)" >&2; exit 2; }
for tool in ip unshare pkg-config g++ awk; do
    command -v $tool >/dev/null || { echo "missing $tool: run tools/setup.sh" >&2; exit 2; }
done
pkg-config --exists fuse3 || { echo "missing libfuse3-dev: run tools/setup.sh" >&2; exit 2; }
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-bench --target kadmar >/dev/null
programs=("$PWD/build-bench/kadmar")
[ -z "$peer" ] || programs+=("$(realpath "$peer")")

. tests/e2e/faults.sh
tmp=$(mktemp -d /tmp/kadmar-bench-XXXXXX)
chmod 755 "$tmp"
ok_ns=kdok$$
cleanup() { wait 2>/dev/null; dead_resolver_down; ip netns del "$ok_ns" 2>/dev/null; rm -rf "$tmp" /etc/netns/"$ok_ns"; }
trap cleanup EXIT
# shellcheck disable=SC2046  # the flags are words
g++ -O1 -o "$tmp/dead_fuse" tests/e2e/dead_fuse.cpp $(pkg-config --cflags --libs fuse3)
dead_resolver_up "b$$" || { echo "cannot build the dead resolver's namespace" >&2; exit 2; }
# The sound machine: the host name in the hosts file, loopback only.
ip netns add "$ok_ns"
ip -n "$ok_ns" link set lo up
mkdir -p "/etc/netns/$ok_ns"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"/etc/netns/$ok_ns/hosts"

patience=60  # a run still going after this is reported as such
run=(--batch --scan --ip 127.0.0. --count 3)
# seconds NAME: the time of result file NAME, or "> N" for a run that had not ended
seconds() {
    local rc elapsed
    read -r rc elapsed <"$tmp/$1"
    if [ "$rc" = running ]; then echo "> $patience"; else echo "$elapsed"; fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a ~ />/) print "-"; else printf "%.1f", a / b}'; }

for k in "${!programs[@]}"; do
    p=${programs[$k]}
    mkdir -p "$tmp/$k"
    # The sound run is short: the median of three.
    for r in 1 2 3; do
        bounded_run "$patience" "$tmp/sound$k.$r" ip netns exec "$ok_ns" "$p" "${run[@]}" \
            --folder "$tmp/$k/" >/dev/null 2>&1
    done
    sort -k2,2g "$tmp/sound$k".[123] | sed -n 2p >"$tmp/sound$k"
    bounded_run "$patience" "$tmp/resolver$k" ip netns exec "$FAULT_NS" "$p" "${run[@]}" \
        --folder "$tmp/$k/" >/dev/null 2>&1
    wait
    mkdir -p "$tmp/mount$k.dir"
    # shellcheck disable=SC2016  # expanded by the inner shell
    unshare -m --propagation private bash -c '. "$0"; with_dead_mount "$@"' tests/e2e/faults.sh \
        "$tmp/dead_fuse" "$tmp/mount$k.dir" "$patience" "$tmp/mount$k" \
        ip netns exec "$ok_ns" "$p" "${run[@]}" --folder "$tmp/$k/" >/dev/null 2>&1
done

printf '%-28s' "batch run with a scan (s)"
for k in "${!programs[@]}"; do printf '  %-22s' "$([ "$k" = 0 ] && echo this || echo peer)"; done
echo
for fault in sound resolver mount; do
    case $fault in
        sound) label="sound machine" ;;
        resolver) label="resolver never answers" ;;
        mount) label="drive's server gone" ;;
    esac
    printf '%-28s' "$label"
    for k in "${!programs[@]}"; do
        s=$(seconds "$fault$k")
        printf '  %-22s' "$s (x$(ratio "$s" "$(seconds "sound$k")"))"
    done
    echo
done
echo "(x: against the same program on the sound machine; > $patience: had not ended then)"
