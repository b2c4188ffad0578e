#!/usr/bin/env python3
"""A calendar served by a CalDAV server on 127.0.0.1 (Radicale), synced by
vdirsyncer into a folder, is shown by mekuri. Skipped (77) without them."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77

EVENTS = {
    "standup": "SUMMARY:朝会\r\nDTSTART;TZID=Asia/Tokyo:20261201T093000\r\n"
               "DTEND;TZID=Asia/Tokyo:20261201T094500\r\nRRULE:FREQ=DAILY\r\n",
    "trip": "SUMMARY:出張\r\nLOCATION:大阪\r\nDTSTART;VALUE=DATE:20261220\r\n"
            "DTEND;VALUE=DATE:20261222\r\nPRIORITY:1\r\n",
    "past": "SUMMARY:過去\r\nDTSTART:20200101T000000Z\r\n",
}

ZONE = ("BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(method, url, body=None, content_type="text/calendar"):
    req = urllib.request.Request(url, data=body.encode() if body else None, method=method)
    # The server asks no password (auth none) but names the user's own folder.
    req.add_header("Authorization", "Basic bWU6bm9uZQ==")  # me:none
    if body:
        req.add_header("Content-Type", content_type)
    with urllib.request.urlopen(req, timeout=10) as r:
        return r.status


def main():
    mekuri = sys.argv[1]
    for tool in ("vdirsyncer", "radicale"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed")
            return SKIP
    with tempfile.TemporaryDirectory() as work:
        port = free_port()
        with open(os.path.join(work, "radicale.conf"), "w") as f:
            f.write(f"""[server]
hosts = 127.0.0.1:{port}
[auth]
type = none
[storage]
filesystem_folder = {work}/collections
""")
        server = subprocess.Popen([shutil.which("radicale"), "--config",
                                   os.path.join(work, "radicale.conf")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            base = f"http://127.0.0.1:{port}/me/cal/"
            for _ in range(100):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                    break
                except OSError:
                    time.sleep(0.1)
            request("MKCOL", base,
                    '<?xml version="1.0"?><mkcol xmlns="DAV:" '
                    'xmlns:C="urn:ietf:params:xml:ns:caldav"><set><prop><resourcetype>'
                    '<collection/><C:calendar/></resourcetype></prop></set></mkcol>',
                    "application/xml")
            for uid, lines in EVENTS.items():
                ics = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + ZONE +
                       f"BEGIN:VEVENT\r\nUID:{uid}\r\nDTSTAMP:20260101T000000Z\r\n" + lines +
                       "END:VEVENT\r\nEND:VCALENDAR\r\n")
                request("PUT", base + uid + ".ics", ics)

            folder = os.path.join(work, "vdir")
            os.makedirs(folder)
            with open(os.path.join(work, "vdirsyncer.conf"), "w") as f:
                f.write(f"""[general]
status_path = "{work}/status/"

[pair cal]
a = "server"
b = "local"
collections = null

[storage server]
type = "caldav"
url = "{base}"
username = "me"
password = "none"

[storage local]
type = "filesystem"
path = "{folder}"
fileext = ".ics"
""")
            env = dict(os.environ, VDIRSYNCER_CONFIG=os.path.join(work, "vdirsyncer.conf"))
            for step in (["discover"], ["sync"]):
                done = subprocess.run(["vdirsyncer"] + step, env=env, input="", text=True,
                                      capture_output=True)
                if done.returncode != 0:
                    print(done.stdout, done.stderr)
                    return 1
            synced = sorted(os.listdir(folder))
            print("synced:", synced)
            run = subprocess.run([mekuri, "-n", "-c", "-m", "--at=2026-12-20T09:00",
                                  f"--calendar={folder}", "/dev/null"],
                                 env=dict(os.environ, TZ="Asia/Tokyo"), capture_output=True,
                                 text=True)
            print(run.stdout)
            want = ["  2026/12/20\n    出張（大阪）\n", "今日は　出張（大阪）  \n",
                    "朝会", "09:30-09:45 あと30分", "明日は　出張（大阪）  \n"]
            missing = [w for w in want if w not in run.stdout]
            if missing or run.returncode != 0 or run.stderr or "過去" in run.stdout:
                print("missing:", missing, "stderr:", run.stderr)
                return 1
            # Nothing was written into the synced folder.
            if sorted(os.listdir(folder)) != synced:
                print("the folder changed")
                return 1
        finally:
            server.terminate()
            server.wait(timeout=10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
