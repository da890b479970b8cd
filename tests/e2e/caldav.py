#!/usr/bin/env python3
"""A small CalDAV client for the sync tests: what a phone calendar does to a
server, one request at a time.

  caldav.py report URL START END   events in [START, END) (YYYYMMDDTHHMMSSZ), one
                                   line each: href, etag, UID, SUMMARY (tabs)
  caldav.py get URL NAME           the stored text of one event
  caldav.py put URL NAME FILE [ETAG]
                                   stores FILE as NAME: with ETAG only over that
                                   version (If-Match), else only as a new one
  caldav.py delete URL NAME ETAG   removes NAME if it is still that version
Exits 1 when the server refuses, printing its status.
"""
import base64
import re
import sys
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

AUTH = "Basic " + base64.b64encode(b"test:test").decode()
NS = {"D": "DAV:", "C": "urn:ietf:params:xml:ns:caldav"}


def request(method, url, body=None, headers=None):
    req = urllib.request.Request(url, data=body, method=method)
    req.add_header("Authorization", AUTH)
    for key, value in (headers or {}).items():
        req.add_header(key, value)
    try:
        with urllib.request.urlopen(req, timeout=15) as reply:
            return reply.status, reply.headers, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def unfold(text):
    return re.sub(r"\r?\n[ \t]", "", text)


def prop(text, name):
    match = re.search(r"^" + name + r"(?:;[^:\r\n]*)?:(.*?)\r?$", unfold(text), re.M)
    return match.group(1) if match else ""


def report(url, start, end):
    body = f"""<?xml version="1.0" encoding="utf-8"?>
<C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
 <D:prop><D:getetag/><C:calendar-data/></D:prop>
 <C:filter><C:comp-filter name="VCALENDAR"><C:comp-filter name="VEVENT">
  <C:time-range start="{start}" end="{end}"/>
 </C:comp-filter></C:comp-filter></C:filter>
</C:calendar-query>""".encode()
    status, _, data = request("REPORT", url, body,
                              {"Depth": "1", "Content-Type": "application/xml"})
    if status != 207:
        print(f"REPORT: HTTP {status}", file=sys.stderr)
        return 1
    rows = []
    for response in ET.fromstring(data).findall("D:response", NS):
        href = response.findtext("D:href", "", NS)
        etag = response.findtext(".//D:getetag", "", NS)
        text = response.findtext(".//C:calendar-data", "", NS)
        rows.append("\t".join([href.rsplit("/", 1)[-1], etag, prop(text, "UID"),
                               prop(text, "SUMMARY")]))
    for row in sorted(rows):
        print(row)
    return 0


def main(argv):
    command, url = argv[1], argv[2].rstrip("/") + "/"
    if command == "report":
        return report(url, argv[3], argv[4])
    if command == "get":
        status, _, data = request("GET", url + argv[3])
        sys.stdout.write(data.decode())
        return 0 if status == 200 else 1
    if command == "put":
        with open(argv[4], "rb") as source:
            body = source.read()
        condition = {"If-Match": argv[5]} if len(argv) > 5 else {"If-None-Match": "*"}
        status, _, _ = request("PUT", url + argv[3], body,
                               {"Content-Type": "text/calendar; charset=utf-8", **condition})
    elif command == "delete":
        status, _, _ = request("DELETE", url + argv[3], headers={"If-Match": argv[4]})
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if status not in (200, 201, 204):
        print(f"{command.upper()} {argv[3]}: HTTP {status}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
