#!/usr/bin/env python3
"""The page's speed beside the command line's, on the same data.

    /usr/bin/python3 bench/web_timing.py SITE WLRCI

SITE is the folder scripts/build_web.sh wrote. Times the remission trial (five
tests) and a sample of 100,000 records (lgr; exponential times, a time ratio of
1.5, uniform censoring), each from pressing Analyse to the table in headless
Chromium, and the command line on one thread and on every core. Prints a table.
"""
import random
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "web"))
import page_test  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

ROOT = Path(__file__).resolve().parents[1]


def large_sample(path, n):
    r = random.Random(1)
    with open(path, "w") as f:
        for i in range(n):
            treated = i < n // 2
            t = r.expovariate(1.0) * (1.5 if treated else 1.0)
            c = r.uniform(0, 3)
            f.write(f"{min(t, c):.6g} {int(t <= c)} {int(treated)}\n")


def command_line_seconds(wlrci, data, args):
    started = time.monotonic()
    subprocess.run([wlrci, *args, data.name], cwd=data.parent, capture_output=True, check=True)
    return time.monotonic() - started


def main():
    site, wlrci = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    work = Path(tempfile.mkdtemp())
    remission = work / "data.txt"
    remission.write_bytes((ROOT / "examples/remission/data.txt").read_bytes())
    large = work / "n100000.txt"
    large_sample(large, 100000)
    cases = [("remission, five tests", remission, set(page_test.TESTS), []),
             ("n = 100,000, lgr", large, {"lgr"}, ["--test", "lgr"])]
    server = page_test.serve(site)
    driver = page_test.browser()
    page = page_test.Page(driver, f"http://127.0.0.1:{server.server_address[1]}/index.html")
    print("| data | browser: Analyse to table | command line, one thread | command line, every core |")
    print("|---|---|---|---|")
    try:
        page.load()
        for name, data, tests, args in cases:
            page.give(data)
            page.tests(tests)
            page.analyse(timeout=1200)
            shown = float(driver.find_element(By.ID, "output").get_attribute("data-shown-seconds"))
            one = command_line_seconds(wlrci, data, ["--threads", "1", *args])
            every = command_line_seconds(wlrci, data, args)
            print(f"| {name} | {shown:.2f} s | {one:.2f} s | {every:.2f} s |")
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
