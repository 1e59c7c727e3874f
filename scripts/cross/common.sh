# shellcheck shell=bash
# Shared by the cross builds (browser, Windows): packages through apt-get,
# the libraries' sources from Debian's own source packages, and a cache
# outside the tree where each library is rebuilt only when its version, its
# flags or its build recipe change. Source it; it sets no shell options.
#
# Settings (environment):
#   DW_CROSS_CACHE  cache root; default ${XDG_CACHE_HOME:-$HOME/.cache}/drizzlewick-cross
#   DW_CROSS_JOBS   parallel compile jobs; default 2 (the machine is shared)
#
# Variables set on sourcing:
#   cross_cache     the cache root (created)
#   cross_jobs      the job count
#   cross_sudo      "sudo" when not root, else empty
#
# Functions:
#   cross_log MSG...                  one line on stderr, prefixed "cross:"
#   cross_die MSG...                  cross_log, then exit 1
#   cross_apt_install PKG...          installs the packages not yet installed;
#                                     runs apt-get update at most once per shell
#   cross_enable_deb_src              adds a deb-src entry with the URIs, suites and
#                                     components of the machine's own
#                                     /etc/apt/sources.list.d/debian.sources (or
#                                     sources.list) and updates apt when it changed
#   cross_source_version SRCPKG       prints the newest version of the source package
#                                     that is cached or can be fetched, fetching it
#                                     (Debian's patches applied) into $cross_cache/src
#   cross_source SRCPKG               the same, but prints the unpacked directory
#   cross_prefix TARGET               prints (and creates) $cross_cache/TARGET/prefix,
#                                     where a target's libraries are installed
#   cross_stamp TARGET NAME           prints the stamp of a built library (empty if none)
#   cross_library TARGET SRCPKG FN [--after SRCPKG2]... [--key TEXT]... [ARG...]
#                                     builds SRCPKG for TARGET unless its stamp is
#                                     unchanged; the stamp covers the target, the source
#                                     version, the body of FN, the ARGs, each --key TEXT
#                                     (say, the compiler's version) and the stamps of the
#                                     --after libraries (rebuilt when a dependency is).
#                                     Calls `FN SRCDIR BUILDDIR PREFIX ARG...` in a fresh
#                                     BUILDDIR ($cross_cache/TARGET/build/SRCPKG) and
#                                     writes the stamp only when FN succeeds.
#   cross_nice CMD...                 runs CMD at low priority (nice 19)
#   cross_value_to_stdout             for a script whose stdout is read as a value:
#                                     sends everything to stderr from here on and
#                                     keeps the real stdout as fd 3 (cross_print)
#   cross_print VALUE                 prints VALUE on that real stdout
#   cross_expect_dir WHAT VALUE       fails plainly unless VALUE is an existing folder
#   cross_expect_file WHAT VALUE      the same for a file

cross_cache="${DW_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drizzlewick-cross}"
cross_jobs="${DW_CROSS_JOBS:-2}"
cross_sudo=""
if [ "$(id -u)" -ne 0 ]; then
  cross_sudo="sudo"
fi
mkdir -p "$cross_cache"
_cross_apt_updated=""

cross_log() { echo "cross: $*" >&2; }
cross_die() {
  cross_log "$@"
  exit 1
}
cross_nice() { nice -n 19 "$@"; }

# Installs, downloads and tools all chatter on stdout; a script read as a
# value must print that value and nothing else.
cross_value_to_stdout() { exec 3>&1 1>&2; }
cross_print() { printf '%s\n' "$1" >&3; }

_cross_expect() {
  local test="$1" kind="$2" what="$3" value="$4"
  if [ -z "$value" ] || [[ "$value" == *$'\n'* ]] || ! test "$test" "$value"; then
    cross_die "$what should be one existing $kind, but it printed: ${value:-(nothing)}"
  fi
}
cross_expect_dir() { _cross_expect -d folder "$@"; }
cross_expect_file() { _cross_expect -f file "$@"; }

_cross_apt() {
  # Another build on the same machine may hold apt's lock for a while. Its
  # progress goes to stderr: scripts that source this may print a value.
  DEBIAN_FRONTEND=noninteractive $cross_sudo apt-get -o DPkg::Lock::Timeout=900 "$@" >&2
}

_cross_apt_update() {
  [ -n "$_cross_apt_updated" ] && return 0
  _cross_apt update -qq || cross_die "apt-get update failed"
  _cross_apt_updated=1
}

cross_apt_install() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  cross_log "installing ${missing[*]}"
  _cross_apt_update
  _cross_apt install -y -qq --no-install-recommends "${missing[@]}" ||
    cross_die "apt-get install ${missing[*]} failed"
}

# The machine's deb entries, as deb822 stanzas of Types: deb-src.
_cross_deb_src_entries() {
  local d822=/etc/apt/sources.list.d/debian.sources
  if [ -f "$d822" ]; then
    awk '
      function flush() {
        if (is_deb && uris != "" && suites != "") {
          printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", uris, suites, comps
          if (signed != "") printf "Signed-By: %s\n", signed
          printf "\n"
        }
        is_deb = 0; uris = suites = comps = signed = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        key = $1; sub(/:$/, "", key); val = $0; sub(/^[^:]*:[ \t]*/, "", val)
        if (key == "Types") { n = split(val, t, /[ \t]+/); for (i = 1; i <= n; i++) if (t[i] == "deb") is_deb = 1 }
        else if (key == "URIs") uris = val
        else if (key == "Suites") suites = val
        else if (key == "Components") comps = val
        else if (key == "Signed-By") signed = val
      }
      END { flush() }' "$d822"
  elif [ -f /etc/apt/sources.list ]; then
    # One-line format: each "deb [opts] URI SUITE COMPONENTS..." becomes a stanza.
    awk '$1 == "deb" {
        i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        comps = ""; for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n", $i, $(i + 1), comps
      }' /etc/apt/sources.list
  fi
}

cross_enable_deb_src() {
  local list=/etc/apt/sources.list.d/drizzlewick-deb-src.sources entries
  entries="$(_cross_deb_src_entries)"
  [ -n "$entries" ] || cross_die "no deb entries in the machine's apt sources to derive deb-src from"
  if [ -f "$list" ] && [ "$(cat "$list")" = "$entries" ] &&
    [ -n "$(apt-cache showsrc --only-source zlib 2>/dev/null)" ]; then
    return 0
  fi
  if [ ! -f "$list" ] || [ "$(cat "$list")" != "$entries" ]; then
    cross_log "adding deb-src entries derived from the machine's apt sources ($list)"
    printf '%s\n' "$entries" | $cross_sudo tee "$list" >/dev/null
  fi
  _cross_apt_updated=""
  _cross_apt_update
}

# Versions of a source package that apt knows, newest first.
_cross_source_versions() {
  local vs i j t
  mapfile -t vs < <(apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u)
  for ((i = 0; i < ${#vs[@]}; i++)); do
    for ((j = i + 1; j < ${#vs[@]}; j++)); do
      if dpkg --compare-versions "${vs[j]}" gt "${vs[i]}"; then
        t="${vs[i]}" vs[i]="${vs[j]}" vs[j]="$t"
      fi
    done
  done
  ((${#vs[@]})) && printf '%s\n' "${vs[@]}"
  return 0
}

# Folder of one fetched version; no epoch colon, which make cannot take in a path.
_cross_source_dir() { echo "$cross_cache/src/$1/${2//:/_}"; }

# Fetches one version into its folder; false when the archive lacks it.
_cross_fetch() {
  local pkg="$1" version="$2" dir="$3"
  # A version the mirror lacked is asked for again a day later.
  if [ -n "$(find "$dir.unavailable" -mmin -1440 2>/dev/null)" ]; then
    return 1
  fi
  rm -rf "$dir" && mkdir -p "$dir"
  cross_log "fetching the source of $pkg $version"
  if (cd "$dir" && apt-get source -qq --only-source "$pkg=$version" >/dev/null 2>"$dir/.log"); then
    touch "$dir/.complete"
    return 0
  fi
  cross_log "$pkg $version could not be fetched: $(grep -m1 '^E:' "$dir/.log")"
  rm -rf "$dir"
  touch "$dir.unavailable"
  return 1
}

# The newest version that is fetched or can be fetched: a mirror may list a
# version it does not serve, and an offline machine still has its cache.
cross_source_version() {
  local pkg="$1" v
  mkdir -p "$cross_cache/src"
  (
    # Two builds may ask for the same source at once.
    flock 9
    mapfile -t versions < <(_cross_source_versions "$pkg")
    ((${#versions[@]})) || cross_die "no source package $pkg (is the deb-src entry enabled?)"
    cross_apt_install dpkg-dev >&2
    for v in "${versions[@]}"; do
      if [ -f "$(_cross_source_dir "$pkg" "$v")/.complete" ] || _cross_fetch "$pkg" "$v" "$(_cross_source_dir "$pkg" "$v")"; then
        echo "$v"
        exit 0
      fi
    done
    cross_die "no version of $pkg could be fetched (${versions[*]})"
  ) 9>"$cross_cache/src/.lock-$pkg"
}

cross_source() {
  local pkg="$1" version dir unpacked
  version="$(cross_source_version "$pkg")" || exit 1
  dir="$(_cross_source_dir "$pkg" "$version")"
  unpacked="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  [ -n "$unpacked" ] || cross_die "no unpacked source in $dir"
  echo "$unpacked"
}

cross_prefix() {
  mkdir -p "$cross_cache/$1/prefix"
  echo "$cross_cache/$1/prefix"
}

cross_stamp() {
  local f="$cross_cache/$1/stamps/$2"
  [ -f "$f" ] && cat "$f"
  return 0
}

cross_library() {
  local target="$1" pkg="$2" fn="$3"
  shift 3
  local extra=() args=()
  while (($#)); do
    case "$1" in
      --after) extra+=("after $2: $(cross_stamp "$target" "$2")") && shift 2 ;;
      --key) extra+=("key: $2") && shift 2 ;;
      *) args=("$@") && break ;;
    esac
  done
  local version srcdir prefix builddir stampdir key recipe flags
  version="$(cross_source_version "$pkg")" || exit 1
  recipe="$(declare -f "$fn" | sha256sum | cut -c1-16)"
  flags="$(printf '%s\n' "${args[@]}" "${extra[@]}" | sha256sum | cut -c1-16)"
  key="target=$target source=$pkg version=$version recipe=$recipe flags=$flags"
  stampdir="$cross_cache/$target/stamps"
  if [ "$(cross_stamp "$target" "$pkg")" = "$key" ]; then
    cross_log "$pkg $version for $target: up to date"
    return 0
  fi
  srcdir="$(cross_source "$pkg")" || exit 1
  prefix="$(cross_prefix "$target")"
  builddir="$cross_cache/$target/build/$pkg"
  rm -rf "$builddir" && mkdir -p "$builddir" "$stampdir"
  rm -f "$stampdir/$pkg"
  cross_log "building $pkg $version for $target"
  local t0=$SECONDS
  "$fn" "$srcdir" "$builddir" "$prefix" "${args[@]}" || cross_die "building $pkg for $target failed"
  echo "$key" >"$stampdir/$pkg"
  cross_log "$pkg $version for $target built in $((SECONDS - t0)) s"
}
