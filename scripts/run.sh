#!/usr/bin/env bash
# Builds the program and the community site, and starts the program from run/, the working
# directory that holds its files. When nothing listens on the site's address yet, the site is
# started first, in the background, with its database run/site.db and its log run/site.log.
set -euo pipefail
cd "$(dirname "$0")/.."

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

# "--version" only prints the program's version: no site is needed for it.
if [[ "${1:-}" != "--version" && "$site_address" == 127.0.0.1:* ]] && ! listening; then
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
