#!/usr/bin/env python3
"""The page of `tavdv report` in a real browser: headless Chromium through Selenium.

Usage: browser_test.py TAVDV DIR, DIR holding capture.dv (tests/report/make_report_capture.cpp).
Renders the report of the capture with the network shut off and checks, from the page's DOM
once its script has run, that it loaded without a console error or any request beyond the file
itself, that the timeline shows the recordings and damage `tavdv recordings` and `tavdv check`
report and the silence the capture holds, that the scenes of `tavdv scenes --by both` have their
pictures, and that clicking one opens its frame larger. Keeps report.png and viewer.png in DIR.
Exit code 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""
import json
import os
import shutil
import subprocess
import sys


def skip(reason):
    print("skipped: " + reason)
    sys.exit(77)


def tool_json(tavdv, *args):
    run = subprocess.run([tavdv, *args], capture_output=True, text=True)
    assert run.returncode in (0, 5), run.stderr
    return json.loads(run.stdout)


def frames_covered(elements):
    covered = set()
    for e in elements:
        covered.update(range(int(e.get_attribute("data-first")),
                             int(e.get_attribute("data-last")) + 1))
    return covered


def main():
    tavdv, folder = sys.argv[1], sys.argv[2]
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
    except ImportError:
        skip("python3-selenium is not installed")
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    driver_path = shutil.which("chromedriver")
    if browser is None or driver_path is None:
        skip("chromium or chromium-driver is not installed")

    capture = os.path.join(folder, "capture.dv")
    page = os.path.join(folder, "report.html")
    made = subprocess.run([tavdv, "report", capture, "-o", page, "-y"], capture_output=True,
                          text=True)
    assert made.returncode == 0, made.stderr
    recordings = tool_json(tavdv, "recordings", capture, "--json")["recordings"]
    check = tool_json(tavdv, "check", capture, "--json")
    scenes = tool_json(tavdv, "scenes", capture, "--json", "--by", "both")["scenes"]
    damaged = {f["frame"] for f in check["frames"] if f["damaged"]}

    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1200,1400", "--no-first-run", "--disable-extensions",
                 "--disable-background-networking", "--disable-component-update",
                 # Nothing may leave the machine: every host name fails to resolve and any
                 # connection goes to a proxy that is not there.
                 "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9",
                 "--user-data-dir=" + os.path.join(folder, "chromium-profile")):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    try:
        # What the browser loaded itself before the page (its new-tab page) is left behind.
        driver.get("about:blank")
        driver.get_log("performance")
        driver.get_log("browser")
        driver.get("file://" + os.path.abspath(page))
        expect(driver.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1",
               "the page's script did not run to its end")
        errors = [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
        expect(not errors, "console messages: %s" % errors)
        requests = []
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                if not url.startswith(("data:", "chrome:")) and url != "file://" + os.path.abspath(page):
                    requests.append(url)
        expect(not requests, "requests beyond the page: %s" % requests)

        bands = driver.find_elements(By.CSS_SELECTOR, "#timeline rect.band")
        expect([(int(b.get_attribute("data-first")), int(b.get_attribute("data-last")))
                for b in bands] == [(r["first"], r["last"]) for r in recordings],
               "recording bands differ from tavdv recordings: %d bands" % len(bands))
        expect(len(bands) == 3, "%d recording bands, not 3" % len(bands))
        plotted = frames_covered(driver.find_elements(By.CSS_SELECTOR, "#timeline rect.damage"))
        expect(plotted == damaged and damaged == set(range(40, 45)),
               "damage plotted on frames %s, tavdv check finds %s" % (sorted(plotted),
                                                                      sorted(damaged)))
        worst = check["worstStretch"]
        rows = driver.find_elements(By.CSS_SELECTOR, "#damage-table tbody tr")
        expect(rows and (rows[0].get_attribute("data-first"), rows[0].get_attribute("data-last"))
               == (str(worst["first"]), str(worst["last"])),
               "the damage table does not start with the worst stretch")
        silent = frames_covered(driver.find_elements(By.CSS_SELECTOR, "#audio rect.silence"))
        expect(silent == set(range(62, 82)), "silence shown on %s" % sorted(silent))
        verdict = driver.find_element(By.ID, "verdict").get_attribute("data-verdict")
        expect(verdict == "recapture", "verdict %s" % verdict)

        thumbs = driver.find_elements(By.CSS_SELECTOR, "figure.thumb")
        expect([int(t.get_attribute("data-frame")) for t in thumbs] ==
               [s["frame"] for s in scenes], "pictures not at the scenes of tavdv scenes")
        cuts = [int(c.get_attribute("data-frame"))
                for c in driver.find_elements(By.CSS_SELECTOR, "#timeline rect.cut")]
        expect(cuts == [s["frame"] for s in scenes if not s["recordingStart"]],
               "scene cut ticks at %s" % cuts)
        driver.save_screenshot(os.path.join(folder, "report.png"))

        # Pointing at the timeline shows that frame's details.
        timeline = driver.find_element(By.CSS_SELECTOR, "#timeline svg")
        width = timeline.size["width"]
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(driver).move_to_element_with_offset(
            timeline, int((42.5 / 90 - 0.5) * width), 0).click().perform()
        point = driver.find_element(By.ID, "point")
        expect(point.get_attribute("data-frame") == "42" and "00:00:01;12" in point.text,
               "the timeline's point shows %r" % point.text)

        target = thumbs[-1] if thumbs else None
        if target is not None:
            driver.execute_script("arguments[0].scrollIntoView()", target)
            target.click()
            viewer = driver.find_element(By.ID, "viewer")
            image = driver.find_element(By.ID, "viewer-image")
            expect(viewer.is_displayed(), "clicking a picture opens no viewer")
            expect(image.get_attribute("data-frame") == target.get_attribute("data-frame") and
                   image.get_attribute("src") == target.get_attribute("data-large"),
                   "the viewer shows another frame than the one clicked")
            expect(driver.execute_script("return arguments[0].naturalWidth", image) >= 400,
                   "the viewer's picture is not larger than the thumbnail")
            driver.save_screenshot(os.path.join(folder, "viewer.png"))
            viewer.click()
            expect(not viewer.is_displayed(), "the viewer does not close on a click")
    finally:
        driver.quit()
    size = os.path.getsize(page)
    print("report %d bytes; screenshots in %s" % (size, folder))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
