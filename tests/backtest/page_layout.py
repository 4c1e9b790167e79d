"""Lays out a backtest page in headless Chromium at a screen's width and says what a
reader would not see whole there.

    /usr/bin/python3 page_layout.py PAGE WIDTH

The page is shown in a frame of WIDTH pixels (the browser's own window cannot be
narrower than 500). Faults, one a line, and status 1 when there is any:
- a table whose columns run past its box (at 1280 px every column must show);
- a chart that runs past the screen's edge;
- chart text outside its chart (a title cut off) or shown smaller than 10 px.
"""
import html
import re
import shutil
import subprocess
import sys
import tempfile

MEASURE = r"""
function measure() {
  var doc = document.getElementById("page").contentDocument;
  var screen = doc.documentElement.clientWidth;
  var faults = [];
  function shown(e) { return e.getBoundingClientRect().width > 0; }
  function words(e) { return (e.textContent || "").replace(/\s+/g, " ").slice(0, 60); }
  if (WIDE) doc.querySelectorAll("table").forEach(function (t) {
    if (shown(t) && t.scrollWidth > t.clientWidth + 1)
      faults.push("table " + t.className + " is " + t.scrollWidth + " px wide in " + t.clientWidth + ": " + words(t));
  });
  doc.querySelectorAll("svg").forEach(function (svg) {
    if (!shown(svg)) return;
    var box = svg.getBoundingClientRect();
    if (box.right > screen + 0.5) faults.push("chart runs " + Math.round(box.right - screen) + " px past the screen: " + words(svg.querySelector("title")));
    var scale = box.width / svg.viewBox.baseVal.width;
    svg.querySelectorAll("text").forEach(function (t) {
      var b = t.getBoundingClientRect();
      if (b.left < box.left - 0.5 || b.right > box.right + 0.5 || b.top < box.top - 0.5 || b.bottom > box.bottom + 0.5)
        faults.push("text outside its chart: " + words(t));
      var size = parseFloat(getComputedStyle(t).fontSize) * scale;
      if (size < 9.95) faults.push("text of " + size.toFixed(1) + " px: " + words(t));
    });
  });
  var out = document.createElement("pre");
  out.id = "faults";
  out.textContent = faults.join("\n");
  document.body.appendChild(out);
}
"""


def main():
    page, width = sys.argv[1], int(sys.argv[2])
    folder = tempfile.mkdtemp()
    try:
        shutil.copy(page, folder + "/page.html")
        with open(folder + "/frame.html", "w") as f:
            f.write('<html><body style="margin:0"><iframe id="page" src="page.html" style="border:0;width:%dpx;'
                    'height:2000px" onload="measure()"></iframe><script>var WIDE = %s;%s</script></body></html>'
                    % (width, "true" if width >= 1000 else "false", MEASURE))
        dom = subprocess.run(
            ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-sandbox", "--allow-file-access-from-files",
             "--user-data-dir=" + folder + "/profile", "--window-size=%d,2000" % max(width + 40, 800),
             "--virtual-time-budget=10000", "--dump-dom", "file://" + folder + "/frame.html"],
            capture_output=True, text=True, timeout=240).stdout
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    found = re.search(r'<pre id="faults">(.*?)</pre>', dom, re.S)
    if not found:
        print("the browser laid out no page")
        return 1
    faults = html.unescape(found.group(1)).strip()
    if faults:
        print(faults)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
