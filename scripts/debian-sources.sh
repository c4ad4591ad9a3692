# shellcheck shell=bash
# Sourced by scripts/debian-root.sh, which builds Debian roots from this
# machine's own Debian mirror.
#
# debian_sources RELEASE prints "URI SUITE" for each suite of RELEASE
# (RELEASE, RELEASE-updates, RELEASE-security) that this machine's apt
# configuration reads with the main component, over http or https, one line
# a suite; from one-line .list files and deb822 .sources files alike.

debian_sources() {
  local release=$1
  _debian_source_lines "$release" | awk '$1 ~ /^https?:\/\//' | sort -u -k2,2
}

_debian_source_lines() {
  local release=$1 sourcelist sourceparts f
  eval "$(apt-config shell sourcelist Dir::Etc::sourcelist/f sourceparts Dir::Etc::sourceparts/d)"
  for f in "$sourcelist" "$sourceparts"*.list; do
    [ -f "$f" ] || continue
    awk -v pattern="^$release(-updates|-security)?\$" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        uri = $i; suite = $(i + 1); main = 0
        for (j = i + 2; j <= NF && $j !~ /^#/; j++) if ($j == "main") main = 1
        if (main && suite ~ pattern) print uri, suite
      }' "$f"
  done
  for f in "$sourceparts"*.sources; do
    [ -f "$f" ] || continue
    awk -v pattern="^$release(-updates|-security)?\$" '
      function flush(   n, s, u, c, i, main) {
        if (types ~ /(^|[ \t])deb([ \t]|$)/ && tolower(enabled) != "no") {
          split(uris, u, /[ \t]+/); n = split(suites, s, /[ \t]+/)
          split(comps, c, /[ \t]+/); main = 0
          for (i in c) if (c[i] == "main") main = 1
          for (i = 1; i <= n; i++)
            if (main && s[i] ~ pattern) print u[1], s[i]
        }
        types = uris = suites = comps = enabled = ""; key = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { value = $0; sub(/^[ \t]+/, "", value); add(key, value); next }
      {
        key = tolower($0); sub(/:.*/, "", key)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value); add(key, value)
      }
      function add(k, v) {
        if (k == "types") types = types " " v
        else if (k == "uris") uris = uris " " v
        else if (k == "suites") suites = suites " " v
        else if (k == "components") comps = comps " " v
        else if (k == "enabled") enabled = v
        sub(/^ /, "", types); sub(/^ /, "", uris); sub(/^ /, "", suites); sub(/^ /, "", comps)
      }
      END { flush() }' "$f"
  done
}
