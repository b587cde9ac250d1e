# Shared by the browser checks (sourced after program_check.sh): Debian's chromium and the driver that
# scripts/deps installs in tests/web; sets chromium, or ends the check with what is missing.
needBrowser() {
  chromium=${CORVANE_CHROMIUM:-/usr/bin/chromium}
  [ -x "$chromium" ] || fail "no chromium at $chromium (scripts/deps installs Debian's)"
  [ -d "$here/node_modules/playwright-core" ] || fail "tests/web has no node_modules (scripts/deps runs npm ci there)"
}
