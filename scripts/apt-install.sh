# Sourced by the scripts that need Debian packages the machine may lack.
#
#   aptInstall PACKAGE...   installs them (through sudo when not root, with a
#                           package-list update if the first try fails);
#                           false when they could not be installed.
aptInstall() {
    echo "== installing $*"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y "$@" >/dev/null 2>&1 ||
        { $sudo apt-get update >/dev/null 2>&1 && $sudo apt-get install -y "$@" >/dev/null 2>&1; }
}
