#!/usr/bin/python3
"""snmpd pass_persist agent for the print server's private objects (and any
other subtree a test gives it): serves the objects of a JSON file and logs
every set.

The file: {"objects": {"1.3.6...": ["integer"|"string"|"ipaddress", value]},
           "log": "/path/of/the/set/log",
           "readonly": ["1.3.6..."]}   (objects whose set is refused)
"""
import json
import sys


def key(oid):
    return tuple(int(p) for p in oid.strip(".").split(".") if p)


def main():
    path = sys.argv[1]
    with open(path) as f:
        data = json.load(f)
    objects = {key(k): v for k, v in data.get("objects", {}).items()}
    log = data.get("log")
    readonly = {key(k) for k in data.get("readonly", [])}
    out = sys.stdout

    def answer(k):
        t, v = objects[k]
        out.write("." + ".".join(str(p) for p in k) + "\n" + t + "\n" + str(v) + "\n")

    for line in sys.stdin:
        cmd = line.strip()
        if cmd == "PING":
            out.write("PONG\n")
        elif cmd == "get":
            k = key(sys.stdin.readline())
            if k in objects:
                answer(k)
            else:
                out.write("NONE\n")
        elif cmd == "getnext":
            k = key(sys.stdin.readline())
            later = sorted(o for o in objects if o > k)
            if later:
                answer(later[0])
            else:
                out.write("NONE\n")
        elif cmd == "set":
            k = key(sys.stdin.readline())
            typed = sys.stdin.readline().strip()
            t, _, v = typed.partition(" ")
            if v.startswith('"') and v.endswith('"') and len(v) >= 2:
                v = v[1:-1]
            if k in readonly:
                out.write("not-writable\n")
                out.flush()
                continue
            objects[k] = [t, v]
            if log:
                with open(log, "a") as f:
                    f.write("." + ".".join(str(p) for p in k) + " " + t + " " + v + "\n")
            out.write("DONE\n")
        elif cmd == "":
            # snmpd ends a set's value with a blank line; the agent's end is
            # the end of its input.
            continue
        else:
            out.write("NONE\n")
        out.flush()


if __name__ == "__main__":
    main()
