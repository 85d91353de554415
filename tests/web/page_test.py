#!/usr/bin/env python3
"""The page of web/ in a real browser: headless Chromium driven by Selenium.

    python3 tests/web/page_test.py SITE WLRCI [--screenshot FILE]

SITE is the folder scripts/build_web.sh wrote, WLRCI the command line built
from the same sources. The site is served on 127.0.0.1; each case loads the
page, gives it a file as a user would, presses Analyse and compares what the
page shows with the command line's own output on the same file and options:
the precise rows of its table, its p-values, its messages. Every request the
browser makes is logged, and any to another address, or any made after the
page has loaded, fails the test. Prints "N passed, M failed".
"""
import functools
import http.server
import json
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

ROOT = Path(__file__).resolve().parents[2]
TESTS = ("lgr", "gwl", "ghn", "twr", "flh")  # the page's check boxes


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    handler = functools.partial(QuietHandler, directory=str(site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1200,2000", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-default-apps"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                            options=options)


def requests_made(driver):
    """The URLs of every request the browser sent since the last call."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def command_line(wlrci, data, args):
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(data, Path(work) / data.name)
        return subprocess.run([wlrci, "--threads", "1", *args, data.name], cwd=work,
                              capture_output=True, text=True)


def unfold(lines):
    whole = []
    for line in lines:
        if line.startswith("  ") and whole and whole[-1]:
            whole[-1] += " " + line.strip()
        else:
            whole.append(line)
    return whole


def expected_read_first(stdout):
    """The command line's lines on the method to read first, one a test."""
    lines = stdout.split("\n")
    head = next(i for i, line in enumerate(lines) if re.match(r"test\s+method\s", line))
    return "\n".join(n for n in unfold(lines[head + 1:]) if re.match(r"\S+: read first: ", n))


def expected_rows(stdout):
    """The command line's precise rows, with each method's p-value for no effect."""
    lines = stdout.split("\n")
    head = next(i for i, line in enumerate(lines) if re.match(r"test\s+method\s", line))
    names = lines[head].split()
    pvalues = {}
    for note in unfold(lines[head + 1:]):
        m = re.match(r"(\S+): p-value for no effect: (.*)$", note)
        if m:
            pvalues[m.group(1)] = dict(part.split() for part in m.group(2).split(", "))
    rows = []
    for line in lines[head + 1:]:
        if not line.strip():
            break
        cells = dict(zip(["test", "method", "interval", "from", "from_cdf", "to", "to_cdf", "estimate"], line.split()))
        if "interval" in names and cells["interval"] != "precise":
            continue
        rows.append([cells["test"], cells["method"], cells["from"], cells["to"], cells["estimate"],
                     pvalues.get(cells["test"], {}).get(cells["method"], "")])
    return rows


class Page:
    def __init__(self, driver, url):
        self.driver, self.url = driver, url

    def load(self):
        self.driver.get(self.url)
        WebDriverWait(self.driver, 30).until(lambda d: d.execute_script("return document.readyState") == "complete")

    def give(self, path):
        self.driver.find_element(By.ID, "data-file").send_keys(str(path))
        WebDriverWait(self.driver, 60).until(lambda d: d.find_element(By.ID, "analyse").is_enabled())

    def choose(self, select_id, value):
        Select(self.driver.find_element(By.ID, select_id)).select_by_value(value)

    def tests(self, codes):
        for box in self.driver.find_elements(By.CSS_SELECTOR, "#tests input"):
            if box.is_selected() != (box.get_attribute("value") in codes):
                box.click()

    def analyse(self, timeout=600):
        self.driver.find_element(By.ID, "analyse").click()
        WebDriverWait(self.driver, timeout).until(
            lambda d: not d.find_element(By.ID, "progress").is_displayed()
            and d.find_element(By.ID, "analyse").is_enabled())
        started = time.monotonic()
        return started

    def rows(self):
        body = self.driver.find_element(By.CSS_SELECTOR, "#results tbody")
        return [[td.text for td in tr.find_elements(By.TAG_NAME, "td")] for tr in body.find_elements(By.TAG_NAME, "tr")]

    def message(self):
        return self.driver.find_element(By.ID, "message").text

    def picture_drawn(self, image_id):
        script = "const i = document.getElementById(arguments[0]); return i.complete && i.naturalWidth > 0;"
        try:
            WebDriverWait(self.driver, 10).until(lambda d: d.execute_script(script, image_id))
            return True
        except Exception:
            return False


def main():
    site, wlrci = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    screenshot = Path(sys.argv[sys.argv.index("--screenshot") + 1]) if "--screenshot" in sys.argv else None
    server = serve(site)
    origin = f"http://127.0.0.1:{server.server_address[1]}"
    driver = browser()
    page = Page(driver, origin + "/index.html")
    passed, failed = 0, 0

    def check(name, condition, detail=""):
        nonlocal passed, failed
        if condition:
            passed += 1
            print(f"ok   {name}")
        else:
            failed += 1
            print(f"FAIL {name}\n{detail}")

    work = Path(tempfile.mkdtemp())
    try:
        page.load()
        loaded = requests_made(driver)
        check("the page loads only its own files",
              all(u.startswith((origin + "/", "blob:" + origin + "/", "data:")) for u in loaded), "\n".join(loaded))

        # The remission trial, bare numbers, every default.
        started = time.monotonic()
        page.give(ROOT / "examples/remission/data.txt")
        described = time.monotonic()
        page.analyse()
        output = driver.find_element(By.ID, "output")
        seconds, shown = output.get_attribute("data-seconds"), output.get_attribute("data-shown-seconds")
        remission = command_line(wlrci, ROOT / "examples/remission/data.txt", []).stdout
        want = expected_rows(remission)
        check("remission: the table is the command line's", page.rows() == want,
              f"page: {page.rows()}\ncommand line: {want}")
        shown_first = driver.find_element(By.ID, "read-first").text
        check("remission: the method to read first, as the command line says it",
              shown_first == expected_read_first(remission) and shown_first,
              f"page: {shown_first!r}\ncommand line: {expected_read_first(remission)!r}")
        check("remission: both pictures are drawn", page.picture_drawn("plot") and page.picture_drawn("km-plot"))
        print(f"     remission, five tests: {seconds} s for the run in the browser, {shown} s from Analyse "
              f"to the table, {described - started:.1f} s from choosing the file to the lists filled")
        if screenshot:
            driver.save_screenshot(str(screenshot))

        # A table with labels, more than two groups and strata.
        colon = ROOT / "examples/colon/colon.csv"
        page.give(colon)
        page.choose("group", "3")
        page.choose("treated", "Lev+5FU")
        page.choose("control", "Obs")
        Select(driver.find_element(By.ID, "strata")).select_by_value("4")
        page.tests({"lgr", "twr"})
        page.analyse()
        result = command_line(wlrci, colon, ["--test", "lgr,twr", "--group", "3", "--treated", "Lev+5FU",
                                             "--control", "Obs", "--strata", "4"])
        want = expected_rows(result.stdout)
        check("colon with strata: the table is the command line's", page.rows() == want,
              f"page: {page.rows()}\ncommand line: {want}")
        heading = driver.find_element(By.ID, "heading").text
        check("colon with strata: the heading counts the strata", "4 strata" in heading, heading)

        # A malformed file: the command line's message, and no table.
        bad = work / "bad.csv"
        bad.write_text('time,status,group\n1,1,"1\n2,0,0\n')
        page.give(bad)
        page.analyse()
        want = command_line(wlrci, bad, []).stderr.strip()
        check("a malformed file shows the command line's message", page.message() == want and want,
              f"page: {page.message()!r}\ncommand line: {want!r}")
        check("a malformed file shows no result", not driver.find_element(By.ID, "output").is_displayed())

        # Treated value that is not in the file: the command line's refusal.
        labels = work / "labels.csv"
        labels.write_text("time,status,group\n" + "".join(f"{t},1,{'a' if t % 2 else 'b'}\n" for t in range(1, 13)))
        page.give(labels)
        page.analyse()
        want = command_line(wlrci, labels, []).stderr.strip()
        check("a refused group value shows the command line's message", page.message() == want and want,
              f"page: {page.message()!r}\ncommand line: {want!r}")

        # A long run stopped by Cancel: the page is ready again at once, with
        # no result shown.
        large = work / "large.txt"
        large.write_text("".join(f"{(i * 7919) % 100003 + 1} {i % 3 != 0:d} {i % 2}\n" for i in range(60000)))
        page.give(large)
        page.tests({"lgr"})
        driver.find_element(By.ID, "analyse").click()
        time.sleep(1.0)
        pressed = time.monotonic()
        driver.find_element(By.ID, "cancel").click()
        WebDriverWait(driver, 5).until(lambda d: d.find_element(By.ID, "analyse").is_enabled())
        stopped = time.monotonic() - pressed
        check("Cancel stops a run within a second", stopped < 1.0 and page.message().startswith("Cancelled"),
              f"{stopped:.2f} s, message {page.message()!r}")
        check("a cancelled run shows no result", not driver.find_element(By.ID, "output").is_displayed())
        page.give(ROOT / "examples/remission/data.txt")
        page.tests({"lgr"})
        page.analyse()
        check("after Cancel the next run works", len(page.rows()) == 3, str(page.rows()))

        # Pictures are shown from blob: addresses, which are no requests.
        after = [u for u in requests_made(driver) if not u.startswith(("blob:", "data:"))]
        check("no request after loading", after == [], "\n".join(after))
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check("no error in the browser's console", not errors, "\n".join(e["message"] for e in errors))
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
