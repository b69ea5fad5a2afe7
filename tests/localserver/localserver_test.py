#!/usr/bin/env python3
"""scripts/local-server, run after run, against Debian's ngircd.

Each run's "program" is this file with --probe: it reads the settings as the program would, signs on
to the server they name and reports the message of the day, so a run passes only when the settings
really lead to the running server.
"""
import json, os, socket, stat, subprocess, sys, tempfile, time

APP = "VarnelIRC Zuriziziz"


def read_general(path):
    values, section = {}, None
    for line in open(path, encoding="utf-8").read().split("\n"):
        t = line.strip()
        if t.startswith("[") and t.endswith("]"):
            section = t[1:-1].strip().lower()
        elif section == "general" and "=" in t:
            k, v = t.split("=", 1)
            values[k.strip()] = v.strip()
    return values


def probe(args):
    app = APP + " Debug" if len(args) == 1 and args[0].upper() == "-DEBUG" else APP
    conf = os.path.join(os.environ["HOME"], ".config", "VarnelIRC", app + ".conf")
    general = read_general(conf)
    server, port = general.get("ServerName", ""), int(general.get("Port", "6667"))
    report = {"server": server, "port": port, "motd": [], "signed_on": False}
    data = b""
    if server == "127.0.0.1" and general.get("SSL", "0") == "0":
        try:
            s = socket.create_connection((server, port), timeout=5)
            nick = f"probe{os.getpid()}".encode()
            s.sendall(b"NICK " + nick + b"\r\nUSER probe 0 * :probe\r\n")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and b" 376 " not in data and b" 422 " not in data:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
            s.close()
        except OSError:
            pass
    for line in data.decode("utf-8", "replace").split("\r\n"):
        parts = line.split(" ", 3)
        if len(parts) == 4 and parts[1] == "372":
            report["motd"].append(parts[3].split(":", 1)[1])
        if len(parts) >= 2 and parts[1] == "001":
            report["signed_on"] = True
    print("PROBE " + json.dumps(report), flush=True)
    # Stays open, as a program whose window was closed to the tray, until the test lets it go.
    hold = os.environ.get("ZZ_PROBE_HOLD")
    deadline = time.monotonic() + 30
    while hold and not os.path.exists(hold) and time.monotonic() < deadline:
        time.sleep(0.05)
    return 0


class Runner:
    def __init__(self, script):
        self.script = script
        self.home = tempfile.mkdtemp(prefix="zz-localserver-home.")
        self.runtime = tempfile.mkdtemp(prefix="zz-localserver-run.")
        os.chmod(self.runtime, 0o700)
        self.failures = 0
        # The program as the script sees it: one executable, the run's arguments after it.
        self.program = os.path.join(self.runtime, "program")
        with open(self.program, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\nexec "{sys.executable}" "{os.path.abspath(__file__)}" --probe "$@"\n')
        os.chmod(self.program, 0o755)

    def conf(self, app=APP):
        return os.path.join(self.home, ".config", "VarnelIRC", app + ".conf")

    def env(self, first_port, **more):
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "ZZ_PROBE_HOLD"}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, USER="tester",
                   ZZ_LOCAL_SERVER_PORT=str(first_port), **more)
        return env

    def start(self, first_port, hold):
        """A run whose program stays open until the file hold exists; returns the process and its report."""
        proc = subprocess.Popen(["bash", self.script, self.program], env=self.env(first_port, ZZ_PROBE_HOLD=hold),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        deadline = time.monotonic() + 30
        for line in proc.stdout:
            if line.startswith("PROBE "):
                return proc, json.loads(line[6:])
            if time.monotonic() > deadline:
                break
        return proc, {}

    def run(self, first_port, *args):
        done = subprocess.run(["bash", self.script, self.program, *args],
                              env=self.env(first_port), capture_output=True, text=True, timeout=60)
        out = done.stdout
        reports = [json.loads(l[6:]) for l in out.splitlines() if l.startswith("PROBE ")]
        self.check(done.returncode == 0 and len(reports) == 1,
                   f"the run ends well and runs the program once (rc {done.returncode})")
        if done.returncode != 0 or len(reports) != 1:
            print(out + done.stderr)
        return (reports[0] if reports else {}), out

    def check(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            self.failures += 1


def held_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen()
    return s, s.getsockname()[1]


def main(script):
    r = Runner(script)
    busy, first_choice = held_port()  # stands for a 6667 that something else holds

    # A first run with the first choice taken: another port, and the settings lead to it.
    one, _ = r.run(first_choice)
    r.check(one.get("server") == "127.0.0.1" and one.get("port") != first_choice,
            f"first run: settings point at the local server on another port ({one})")
    r.check(one.get("signed_on"), "first run: the settings lead to the running server")
    r.check(one.get("motd") == ["- Welcome to the local test server."],
            f"the message of the day has no quotes: {one.get('motd')}")
    r.check(stat.S_IMODE(os.stat(r.conf()).st_mode) == 0o600, "a new settings file is private")
    r.check(read_general(r.conf()).get("Nickname") == "tester", "the nickname comes from the user name")

    # The second run keeps that port, so the settings written before still lead to the server.
    two, _ = r.run(first_choice)
    r.check(two.get("port") == one.get("port") and two.get("signed_on"),
            f"second run: same port, signed on ({two})")

    # When its port is taken meanwhile, the server moves and the settings it wrote follow it.
    taken = one.get("port")
    blocker = socket.socket()
    blocker.bind(("127.0.0.1", taken))
    blocker.listen()
    three, _ = r.run(first_choice)
    r.check(three.get("port") not in (taken, first_choice) and three.get("signed_on"),
            f"third run: its port taken, the settings follow the server ({three})")
    blocker.close()

    # Settings that name a server of the user's own are never touched.
    own = "[Display]\nFontSize=2\n\n[General]\nServerName=chat.example.org\nPort=7000\nNickname=alice\n"
    with open(r.conf(), "w", encoding="utf-8") as f:
        f.write(own)
    four, out = r.run(first_choice)
    r.check(open(r.conf(), encoding="utf-8").read() == own, "the user's own server: settings unchanged")
    r.check("chat.example.org" in out, "the user's own server: the run says where the program signs on")

    # The user's own server on this machine, even at the port the local server had: still left alone.
    own_local = f"[General]\nServerName=127.0.0.1\nPort={three.get('port')}\nSSL=1\n"
    with open(r.conf(), "w", encoding="utf-8") as f:
        f.write(own_local)
    blocker = socket.socket()
    blocker.bind(("127.0.0.1", three.get("port")))
    blocker.listen()
    r.run(first_choice)
    blocker.close()
    r.check(open(r.conf(), encoding="utf-8").read() == own_local,
            "settings the script did not write are left alone, also when they name 127.0.0.1")

    # -DEBUG keeps its own settings; other sections of an existing file stay as they were.
    debug = r.conf(APP + " Debug")
    os.makedirs(os.path.dirname(debug), exist_ok=True)
    with open(debug, "w", encoding="utf-8") as f:
        f.write("[Display]\nFontSize=1\n")
    five, _ = r.run(first_choice, "-DEBUG")
    r.check(five.get("signed_on"), f"-DEBUG: its settings point at the local server ({five})")
    r.check(open(debug, encoding="utf-8").read().startswith("[Display]\nFontSize=1\n\n[General]\n"),
            "-DEBUG: the other sections are kept")
    r.check(open(r.conf(), encoding="utf-8").read() == own_local, "-DEBUG: the normal settings unchanged")

    # A run while the program of the run before is still open (its window closed to the tray): the
    # open program keeps its server, the new run starts none and leaves the settings as they are.
    with open(r.conf(), "w", encoding="utf-8") as f:
        f.write("")
    hold = os.path.join(r.runtime, "let-go")
    first, report = r.start(first_choice, hold)
    r.check(report.get("signed_on"), f"a run that stays open signs on ({report})")
    settings = open(r.conf(), encoding="utf-8").read()
    again, out = r.run(first_choice)
    r.check("of a run before" in out and again.get("port") == report.get("port") and again.get("signed_on"),
            f"a run beside it uses the open run's server ({again})")
    r.check(open(r.conf(), encoding="utf-8").read() == settings, "a run beside it leaves the settings as they are")
    open(hold, "w").close()
    first.communicate(timeout=30)
    r.check(first.returncode == 0, "the open run ends when its program does")
    after, out = r.run(first_choice)
    r.check("of a run before" not in out and after.get("port") == report.get("port") and after.get("signed_on"),
            f"after it, the next run starts its own server on the same port ({after})")

    busy.close()
    print("all passed" if r.failures == 0 else f"{r.failures} failed")
    return 1 if r.failures else 0


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "--probe":
        sys.exit(probe(sys.argv[2:]))
    sys.exit(main(sys.argv[1]))
