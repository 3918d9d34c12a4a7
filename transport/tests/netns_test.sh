#!/usr/bin/env bash
# Discovery by broadcast across hosts: a bridge with one management host and
# three print-server hosts, each in its own network namespace, inside a user
# namespace of our own (no privileges needed, nothing leaves it).
# Usage: netns_test.sh BRELLOC-SIM SARVID-PROBE
set -euo pipefail
sim=$1 probe=$2
if [[ -z "${BRELLOC_IN_NETNS:-}" ]]; then
  # Without user namespaces there is nowhere to build the hosts: skip.
  unshare -rn true 2>/dev/null || { echo "user and network namespaces not available"; exit 77; }
  export BRELLOC_IN_NETNS=1
  exec unshare -rnm bash "$0" "$@"
fi
mount -t tmpfs tmpfs /run
mkdir -p /run/netns
work=$(mktemp -d)
ip link add br0 type bridge
ip link set br0 up
for n in 1 2 3 4; do
  ip netns add h$n
  ip link add v$n-a type veth peer name v$n-b
  ip link set v$n-a master br0 up
  ip link set v$n-b netns h$n
  nsenter --net=/run/netns/h$n ip addr add 10.77.0.$n/24 brd 10.77.0.255 dev v$n-b
  nsenter --net=/run/netns/h$n ip link set v$n-b up
  nsenter --net=/run/netns/h$n ip link set lo up
done
# Default ports (138 and 213) and each interface's own broadcast address.
unset BRELLOC_NBT_PORT BRELLOC_NBT_LOCAL_PORT BRELLOC_IPX_PORT BRELLOC_BROADCAST
# A system root of our own: no NetWare client to start, a shorter collection.
export BRELLOC_ROOT=$work/root
mkdir -p "$BRELLOC_ROOT/registry"
cat >"$BRELLOC_ROOT/registry/HKEY_LOCAL_MACHINE.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\Vextral\Brelloc Manager\KESLO]
"Client Access"=dword:00000002

[HKEY_LOCAL_MACHINE\SOFTWARE\Vextral\Brelloc Manager\SARVID\Protocols]
"BroadcastDiscTimeout"=dword:000005dc
REG
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait || true; rm -rf "$work"; }
trap cleanup EXIT
families=(x dunmar peskel miravo)
models=(0 8 17 0)
for n in 2 3 4; do
  cat >"$work/h$n.json" <<JSON
{"devices": [{"name": "PR00000$n", "family": "${families[$n-1]}", "model": ${models[$n-1]},
  "addresses": ["10.77.0.$n"], "replies": [{"command": 5, "class": 21, "data": "0$n"}]}]}
JSON
  nsenter --net=/run/netns/h$n "$sim" "$work/h$n.json" >"$work/h$n.out" 2>&1 &
  pids+=($!)
done
for n in 2 3 4; do
  for _ in $(seq 400); do grep -q ready "$work/h$n.out" && break; sleep 0.05; done
  grep -q ready "$work/h$n.out" || { echo "sim on h$n did not start:"; cat "$work/h$n.out"; exit 1; }
done
fail=0
check() {  # flags, expected lines
  local flags=$1; shift
  out=$(nsenter --net=/run/netns/h1 "$probe" "$flags")
  echo "flags $flags:"; echo "$out"
  for want in "$@"; do
    grep -qx -- "$want" <<<"$out" || { echo "missing: $want"; fail=1; }
  done
}
check 6 "count 3" "PR000002 5 0 02" "PR000003 8 0 03" "PR000004 2 0 04"  # NetBIOS
check 1 "count 3" "PR000002 5 0 02" "PR000003 8 0 03" "PR000004 2 0 04"  # IPX
exit $fail
