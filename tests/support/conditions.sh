# shellcheck shell=bash
# What a test script sets up itself instead of taking it from the machine, sourced by the
# end-to-end scripts and the labs: a scratch folder that every user can enter, copies of files
# that a run as another user must reach (the build tree may be under a folder only its owner
# enters, as a clone under /root is), and a host name that resolves.

# scratch_dir NAME: prints a new folder under /tmp, mode 755, for the test's files.
scratch_dir() {
  local d
  d=$(mktemp -d "/tmp/kadmar-$1-XXXXXX") && chmod 755 "$d" && echo "$d"
}

# for_other_users DIR FILE: copies FILE into DIR where every user can read and run it; the copy's
# path is in $OTHER_USERS_COPY. For a sanitizer build LSAN_OPTIONS is pointed at a readable copy
# of its suppressions too, since the leak checker reads them as the process's user.
for_other_users() {
  OTHER_USERS_COPY=$1/$(basename "$2")
  cp "$2" "$OTHER_USERS_COPY" && chmod 755 "$OTHER_USERS_COPY" || return 1
  if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]*) ]] && [ "${BASH_REMATCH[1]}" != "$1/lsan.supp" ]; then
    cp "${BASH_REMATCH[1]}" "$1/lsan.supp" && chmod 644 "$1/lsan.supp" || return 1
    export LSAN_OPTIONS=${LSAN_OPTIONS/suppressions=${BASH_REMATCH[1]}/suppressions=$1/lsan.supp}
  fi
}

# own_hosts DIR: writes DIR/hosts, which resolves localhost and this machine's host name, and
# prints its path; a test bind-mounts it over /etc/hosts in a mount namespace of its own where a
# run must find its host name (a machine need not name itself in /etc/hosts).
own_hosts() {
  printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(hostname)" >"$1/hosts" && chmod 644 "$1/hosts" &&
    echo "$1/hosts"
}

# own_host_name SCRIPT ARGS...: called first by a script whose runs must find this machine's
# name (where it does not resolve, every run says the report's socket message). Where the name
# resolves, nothing is done; else, as root, the script runs again in a mount namespace of its own
# with own_hosts over /etc/hosts, and its status ends the caller; where no such namespace can be
# made (not root, a chroot), the caller ends as skipped (77), with the reason.
own_host_name() {
  getent hosts "$(hostname)" >/dev/null 2>&1 && return 0
  [ -z "${KADMAR_OWN_HOSTS:-}" ] || return 0
  local d status
  d=$(scratch_dir hosts) || exit 1
  own_hosts "$d" >/dev/null || exit 1
  if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    rm -rf "$d"
    echo "SKIP: this machine's name ($(hostname)) does not resolve, and no mount namespace can be made here to give it one"
    exit 77
  fi
  # shellcheck disable=SC2016  # expanded by the inner shell
  KADMAR_OWN_HOSTS=1 unshare -m --propagation private bash -c \
    'mount --bind "$0" /etc/hosts && exec bash "$@"' "$d/hosts" "$@"
  status=$?
  rm -rf "$d"
  exit "$status"
}
