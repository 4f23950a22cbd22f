# shellcheck shell=bash
# Shared by run.sh and scripts/screenshot.sh, sourced after `set -euo pipefail`: the demo
# settings profile, the simulated fleet (kvnsim) and a virtual X display for machines
# without one. Every process started here is a child of the calling script, recorded in a
# variable, and stopped by demo_stop_all.

demo_fleet_size=12
demo_fleet_base=${KVN_DEMO_BASE:-127.0.0.2}

kvnsim_pid=""
kvnsim_sudo=()
xvfb_pid=""
xvfb_auth=""
vnc_pid=""

demo_fail() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# ipv4_add ADDRESS N: the IPv4 address N places after ADDRESS.
ipv4_add() {
    local IFS=.
    local -a octet
    read -r -a octet <<<"$1"
    local n=$(((octet[0] << 24) + (octet[1] << 16) + (octet[2] << 8) + octet[3] + $2))
    echo "$((n >> 24 & 255)).$((n >> 16 & 255)).$((n >> 8 & 255)).$((n & 255))"
}

# process_alive PID: true while PID runs (a zombie counts as gone). Works for processes of
# other users too, such as kvnsim under sudo.
process_alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "${state:0:1}" != Z ]
}

# demo_settings_file DIR: the manager's settings file inside the profile DIR.
demo_settings_file() {
    echo "$1/config/Korvath/Korvath KVN Manager.conf"
}

# demo_seed_profile DIR [INI-TEXT]: creates the profile DIR with the simulated fleet in the
# device list (group "KVNTree", array "server") and INI-TEXT appended, unless its settings
# file exists already; then whatever the user changed in the demo stays as it is.
demo_seed_profile() {
    local dir=$1 extra=${2:-} conf i
    conf=$(demo_settings_file "$dir")
    mkdir -p "$dir/config/Korvath" "$dir/data" "$dir/machine" "$dir/spool"
    [ -e "$conf" ] && return 0
    {
        printf '[KVNTree]\n'
        for ((i = 0; i < demo_fleet_size; i++)); do
            printf 'server\\%d\\host=%s\n' $((i + 1)) "$(ipv4_add "$demo_fleet_base" "$i")"
            printf 'server\\%d\\ssl=false\n' $((i + 1))
        done
        printf 'server\\size=%d\n' "$demo_fleet_size"
        printf '%s' "$extra"
    } >"$conf.new"
    mv "$conf.new" "$conf"
    echo "Created the demo profile in $dir with the $demo_fleet_size simulated devices in its device list."
}

# demo_use_profile DIR: points the manager's per-user settings and data into DIR, and its
# machine-wide settings at an empty directory, so that a machine-wide "Scope" cannot send
# the demo into the machine's shared settings.
demo_use_profile() {
    export XDG_CONFIG_HOME="$1/config"
    export XDG_DATA_HOME="$1/data"
    export XDG_CONFIG_DIRS="$1/machine"
}

# demo_prepare_kvnsim BINARY: makes sure kvnsim may open TCP port 80 and UDP port 161.
# Ports below 1024 need root. Rather than running the simulator as root, its binary gets
# the one capability it needs (cap_net_bind_service) once, through sudo; a rebuild of the
# binary drops it and it is asked for again. Where file capabilities do not work (a file
# system mounted nosuid), kvnsim itself runs through sudo.
demo_prepare_kvnsim() {
    local binary=$1 first_port
    kvnsim_sudo=()
    [ "$(id -u)" -eq 0 ] && return 0
    first_port=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
    [ "$first_port" -le 80 ] && return 0
    if /usr/sbin/getcap "$binary" 2>/dev/null | grep -q cap_net_bind_service; then
        return 0
    fi
    command -v sudo >/dev/null || demo_fail "kvnsim needs ports 80 and 161, which only root may open, and sudo is not installed. Run this script as root, or install sudo."
    if findmnt -no OPTIONS -T "$binary" 2>/dev/null | tr , '\n' | grep -qx nosuid; then
        echo "The simulated devices listen on the real ports, TCP 80 and UDP 161, which only root may open."
        echo "$(dirname "$binary") is on a file system mounted nosuid, where a capability on the"
        echo "binary has no effect, so kvnsim runs through sudo (asking for your password now):"
        sudo -v
        kvnsim_sudo=(sudo --)
        return 0
    fi
    echo "The simulated devices listen on the real ports, TCP 80 and UDP 161, which only root may open."
    echo "Instead of running kvnsim as root, its binary gets the single right to open such ports:"
    echo "    sudo setcap cap_net_bind_service=+ep $binary"
    echo "(asked again only after kvnsim has been rebuilt)"
    sudo /usr/sbin/setcap cap_net_bind_service=+ep "$binary"
}

# demo_start_kvnsim BINARY LOG SPOOL [OPTION...]: starts the fleet in the background (with
# kvnsim's further OPTIONs) and waits until every device and the update server listen.
demo_start_kvnsim() {
    local binary=$1 log=$2 spool=$3 i
    shift 3
    echo "Starting kvnsim: $demo_fleet_size simulated devices from $demo_fleet_base and the update server."
    "${kvnsim_sudo[@]}" "$binary" --fleet "$demo_fleet_size" --base "$demo_fleet_base" \
        --control none --spool-dir "$spool" --update-public-key-out "$spool/update-public.pem" \
        "$@" >"$log" 2>&1 &
    kvnsim_pid=$!
    for ((i = 0; i < 300; i++)); do
        if grep -q '^kvnsim: ready' "$log"; then
            return 0
        fi
        if ! process_alive "$kvnsim_pid"; then
            kvnsim_pid=""
            cat "$log" >&2
            demo_fail "kvnsim did not start (see above). Is another kvnsim, or ./run.sh, running already, or something else listening on port 80 or 161 of $demo_fleet_base?"
        fi
        sleep 0.1
    done
    cat "$log" >&2
    demo_fail "kvnsim did not report ready within 30 seconds."
}

# demo_show_fleet LOG: the device table kvnsim printed (addresses, kinds, passwords).
demo_show_fleet() {
    grep -v '^kvnsim: ready' "$1" | sed 's/^/    /'
}

# stop_process PID [sudo]: SIGTERM, then SIGKILL after five seconds.
stop_process() {
    local pid=$1 i
    [ -n "$pid" ] || return 0
    process_alive "$pid" || {
        wait "$pid" 2>/dev/null || true
        return 0
    }
    if [ "${2:-}" = sudo ]; then
        sudo kill -TERM "$pid" 2>/dev/null || true
    else
        kill -TERM "$pid" 2>/dev/null || true
    fi
    for ((i = 0; i < 50; i++)); do
        process_alive "$pid" || break
        sleep 0.1
    done
    if process_alive "$pid"; then
        if [ "${2:-}" = sudo ]; then
            sudo kill -KILL "$pid" 2>/dev/null || true
        else
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    wait "$pid" 2>/dev/null || true
}

demo_stop_kvnsim() {
    [ -n "$kvnsim_pid" ] || return 0
    echo "Stopping kvnsim."
    if [ ${#kvnsim_sudo[@]} -gt 0 ]; then
        stop_process "$kvnsim_pid" sudo
    else
        stop_process "$kvnsim_pid"
    fi
    kvnsim_pid=""
}

# demo_start_xvfb WIDTHxHEIGHT LOG: a virtual X display with its own access cookie; sets
# DISPLAY and XAUTHORITY.
demo_start_xvfb() {
    local size=$1 log=$2 n i
    for n in $(seq 99 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
    done
    xvfb_auth=$(mktemp "${TMPDIR:-/tmp}/kvnmanager-xauth.XXXXXX")
    xauth -q -f "$xvfb_auth" add ":$n" . "$(mcookie)"
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -auth "$xvfb_auth" >"$log" 2>&1 &
    xvfb_pid=$!
    for ((i = 0; i < 100; i++)); do
        if [ -S "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n" XAUTHORITY="$xvfb_auth"
            unset WAYLAND_DISPLAY
            return 0
        fi
        process_alive "$xvfb_pid" || break
        sleep 0.1
    done
    cat "$log" >&2
    demo_fail "the virtual X display (Xvfb :$n) did not start."
}

# demo_start_vnc PORT LOG: serves the virtual display over VNC on this machine only, without
# a password (reach it from elsewhere through an SSH tunnel).
demo_start_vnc() {
    local port=$1 log=$2 i
    if ss -Hltn "sport = :$port" 2>/dev/null | grep -q .; then
        demo_fail "port $port is in use; choose another VNC port with KVN_VNC_PORT=5901 (for example)."
    fi
    x11vnc -display "$DISPLAY" -auth "$XAUTHORITY" -localhost -rfbport "$port" -nopw \
        -forever -shared -noxdamage -quiet >"$log" 2>&1 &
    vnc_pid=$!
    for ((i = 0; i < 100; i++)); do
        ss -Hltn "sport = :$port" 2>/dev/null | grep -q . && return 0
        process_alive "$vnc_pid" || break
        sleep 0.1
    done
    cat "$log" >&2
    demo_fail "the VNC server (x11vnc) did not start on port $port."
}

demo_stop_display() {
    stop_process "$vnc_pid"
    vnc_pid=""
    stop_process "$xvfb_pid"
    xvfb_pid=""
    if [ -n "$xvfb_auth" ]; then
        rm -f "$xvfb_auth"
        xvfb_auth=""
    fi
}
