#!/usr/bin/env bash
# Checks for a display (nothing is built or started without one) and warns when run as root,
# then builds the program and the community site, and starts the program from run/, the working
# directory that holds its files. When nothing listens on the site's address yet, the site is
# started first, in the background, with its database run/site.db and its log run/site.log.
set -euo pipefail
cd "$(dirname "$0")/.."

# "--version" only prints the program's version: it needs no display and no site.
version_only=false
[[ "${1:-}" == "--version" ]] && version_only=true

# The program's windows need a display; without one nothing is built or started. The same
# rules as the program's own check: Qt's platform, a Wayland socket, or an X display that
# answers (":N" has its socket).
has_display() {
  local platform="${QT_QPA_PLATFORM:-}"
  case "$platform" in
    "" | xcb* | wayland*) ;;
    *) return 0 ;;
  esac
  [[ -n "${WAYLAND_DISPLAY:-}" && "$platform" != xcb* ]] && return 0
  local display="${DISPLAY:-}"
  [[ -z "$display" ]] && return 1
  [[ "$display" != :* ]] && return 0
  local number="${display#:}"
  [[ -S "/tmp/.X11-unix/X${number%%.*}" ]]
}
if ! $version_only && ! has_display; then
  echo "run.sh: no display (DISPLAY is not set or not reachable): nothing was started." >&2
  echo "run.sh: run it on a desktop, or use build/src/cli/vantorel-cli to work without windows." >&2
  exit 1
fi
if ! $version_only && [[ "$(id -u)" -eq 0 ]]; then
  echo "run.sh: warning: running as root. Install as root, run as your own user: the browser" \
    "that \"同步登录\" and the links open refuses to start as root, and the site's data and" \
    "the program's files would belong to root." >&2
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target vantorel vantorel-cli vantorel-site
mkdir -p run
# The login window reads its header picture from pic/ad.jpg in the working directory.
mkdir -p run/pic
cp -f assets/pic/ad.jpg run/pic/ad.jpg
cd run

# The program looks for the site at VANTOREL_COMMUNITY_HOST (compiled default 127.0.0.1:8080);
# a local site is started only for a loopback address with a port.
site_address="${VANTOREL_COMMUNITY_HOST:-127.0.0.1:8080}"
site_host="${site_address%:*}"
site_port="${site_address##*:}"

listening() {
  (exec 3<>"/dev/tcp/${site_host}/${site_port}") 2>/dev/null
}

if ! $version_only && [[ "$site_address" == 127.0.0.1:* ]] && ! listening; then
  # Its own session, so that stopping the program (or Ctrl-C in this terminal) leaves it up.
  setsid ../build/src/site/vantorel-site --listen "$site_address" --db site.db \
    >>site.log 2>&1 </dev/null &
  site_pid=$!
  echo "$site_pid" >site.pid
  for _ in $(seq 50); do
    listening && break
    if ! kill -0 "$site_pid" 2>/dev/null; then
      echo "run.sh: vantorel-site did not start; see run/site.log:" >&2
      tail -n 5 site.log >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "run.sh: vantorel-site listens on http://${site_address}/ (pid ${site_pid}," \
    "data run/site.db, log run/site.log); stop it with: kill ${site_pid}"
fi

exec ../build/src/program/vantorel "$@"
