# Shell functions of the set-up and test scripts (sourced, not run).

# install_packages LIST...: installs the Debian packages named in the lists
# (one a line, '#' starts a comment) that are not installed yet, with sudo
# when not root.
install_packages() {
  local missing=() p
  while read -r p; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done < <(sed 's/#.*//' "$@" | tr -s ' \t' '\n' | grep . | sort -u)
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure ARGS...: runs cmake's configure step quietly; when it fails,
# cmake's own messages are shown.
configure() {
  local log status=0
  log="$(mktemp)"
  cmake "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "cmake's configure step failed (exit $status)" >&2
  fi
  rm -f "$log"
  return "$status"
}
