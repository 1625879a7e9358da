#!/usr/bin/env bash
# scripts/bootstrap with the package tools replaced by stand-ins on PATH:
# with a package missing it installs it through apt-get, and both apt-get
# calls wait for the package lock (its lock timeout) and say so; with every
# package present it installs nothing. Nothing of the machine is changed.
#
#   bootstrap_test.sh <scripts/bootstrap>
set -euo pipefail
bootstrap="$1"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/bootstrap-test-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "bootstrap_test: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$tmp/bin"
# dpkg-query: every package is installed but those listed in $tmp/missing.
cat >"$tmp/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
package="${!#}"
if grep -qx -- "$package" "$STUBS/missing" 2>/dev/null; then exit 1; fi
printf 'install ok installed'
STUB
for tool in apt-get; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"$STUBS/calls"\n' "$tool" >"$tmp/bin/$tool"
done
printf '#!/usr/bin/env bash\necho "sudo" >>"$STUBS/calls"\nexec "$@"\n' >"$tmp/bin/sudo"
# id: a user who is not root, so that the install goes through sudo.
printf '#!/usr/bin/env bash\n[ "${1:-}" != -u ] || echo 1000\n' >"$tmp/bin/id"
chmod +x "$tmp/bin/"*
export STUBS="$tmp" PATH="$tmp/bin:$PATH"

echo ccache >"$tmp/missing"
out="$(DRAV_APT_LOCK_TIMEOUT=42 bash "$bootstrap" 2>&1)" || fail "bootstrap failed: $out"
grep -q "^bootstrap: apt-get waits up to 42 seconds for the package lock while another install holds it$" <<<"$out" ||
  fail "bootstrap does not say that it waits for the lock: $out"
want="sudo
apt-get -o DPkg::Lock::Timeout=42 update -qq
sudo
apt-get -o DPkg::Lock::Timeout=42 install -y -qq --no-install-recommends ccache"
[ "$(cat "$tmp/calls")" = "$want" ] || fail "apt-get was called as: $(cat "$tmp/calls")"

: >"$tmp/missing"
rm -f "$tmp/calls"
out="$(bash "$bootstrap" 2>&1)" || fail "bootstrap with everything present failed: $out"
grep -q "^bootstrap: all [0-9]* packages present$" <<<"$out" || fail "bootstrap said: $out"
[ ! -e "$tmp/calls" ] || fail "bootstrap called $(cat "$tmp/calls") with everything present"

if [ "$failures" -ne 0 ]; then
  echo "bootstrap_test: $failures failure(s)" >&2
  exit 1
fi
echo "bootstrap_test: passed"
