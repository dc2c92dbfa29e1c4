#!/usr/bin/env python3
"""Reads the test-report workbooks of quarnel-cli back with openpyxl and holds
them against the CLI's JSON for the same options.

usage: report_workbook_test.py QUARNEL_CLI
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

try:
    import openpyxl
except ImportError:  # run by ctest, which counts 77 as skipped
    print("python3-openpyxl is not installed")
    sys.exit(77)

CLI = None
HIGHLIGHT_FILL = "FFFFD940"
POINT_LIMIT = 4000
SHEET_ROWS = 1048575  # below the row of titles
# The CLI's verdict names in the workbook's words.
VERDICT_WORDS = {"pass": "合格", "fail": "不合格", "unstable": "未稳定", "none": "无规则", "unknown": "无法判定"}


def run_cli(*args):
    return subprocess.run([CLI, "--quiet", *args], capture_output=True)


def json_line(path, *options):
    out = run_cli("--format", "json", *options, path)
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout.decode("utf-8"))


def daq970a(rows, titles, value_of):
    """A DAQ970A export: title row, then one scan per second."""
    lines = [",".join(["Sweep #", "Time", *titles])]
    for r in range(rows):
        cells = [str(r + 1), "2026/3/1 %02d:%02d:%02d:000" % (9 + r // 3600, r // 60 % 60, r % 60)]
        cells += ["%.4f" % value_of(r, c) for c in range(len(titles))]
        lines.append(",".join(cells))
    return ("\n".join(lines) + "\n").encode("utf-8")


def gbk_34972a(rows):
    """A 34972A export in GBK with Chinese channel titles."""
    lines = ["名称:温升试验", "扫描控制:自动", "扫描,时间,101 <绕组> (C),102 <外壳> (C),环境温度 (C),报警 101"]
    for r in range(rows):
        lines.append("%d,2026/3/1 09:00:%02d:000,%.3f,%.3f,%.3f,0" % (r + 1, r % 60, 30 + r * 0.5, 28 + r * 0.25, 21.0))
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


def sheet_rows(ws):
    return [list(row) for row in ws.iter_rows()]


def result_tables(ws):
    """{unit label: [(name, ave cell, max cell), ...]} of the "结果" sheet."""
    tables, current = {}, None
    for row in ws.iter_rows():
        first = row[0].value
        if isinstance(first, str) and first.startswith("单位"):
            current = first
            tables[current] = []
        elif current and first not in (None, "通道") and len(row) >= 3 and row[1].value is not None:
            tables[current].append((first, row[1], row[2]))
    return tables


def fixed(value, decimals):
    return "%.*f" % (decimals, value)


def column_values(ws, ref):
    """Numbers of a reference like '曲线数据'!$B$2:$B$5."""
    cells = ref.split("!")[1].replace("$", "")
    first, last = cells.split(":")
    block = ws[first:last]
    return [row[0].value for row in block if row[0].value is not None]


class ReportWorkbookTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="quarnel-report-")
        # 9,000 scans: a temperature spike and a voltage channel.
        cls.big = os.path.join(cls.dir, "长试验.csv")
        titles = ["101 (C)", "102 温升 (C)", "103 (C)", "201 (VDC)", "环温 (C)"]

        def value(r, c):
            if c == 3:
                return 0.0012 + 0.0001 * math.sin(r / 50.0)
            if c == 4:
                return 22.0 + 0.5 * math.sin(r / 900.0)
            base = 25 + c * 3 + 20 * (1 - math.exp(-r / 1500.0)) + math.sin(r / 7.0)
            return base + (15.0 if (c == 0 and r == 4321) else 0.0)

        with open(cls.big, "wb") as f:
            f.write(daq970a(9000, titles, value))
        cls.gbk = os.path.join(cls.dir, "温升_GBK.csv")
        with open(cls.gbk, "wb") as f:
            f.write(gbk_34972a(30))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def write_report(self, data_file, *options, name="report.xlsx"):
        target = os.path.join(self.dir, name)
        out = run_cli("--format", "json", "--report", target, *options, data_file)
        self.assertEqual(out.returncode, 0, out.stderr)
        return openpyxl.load_workbook(target), json.loads(out.stdout.decode("utf-8"))

    def test_result_numbers_formats_and_fills_equal_the_cli(self):
        option_sets = [
            [],
            ["--decimals", "2", "--high", "40"],
            ["--unit", "kelvin", "--decimals", "1", "--low", "5"],
            ["--hotspots", "2", "--current", "0.1a", "--decimals", "0"],
            ["--current", "custom", "--multiplier", "2500", "--decimals", "4", "--low", "3", "--high", "30"],
        ]
        for options in option_sets:
            with self.subTest(options=options):
                wb, line = self.write_report(self.big, *options)
                self.assertEqual(wb.sheetnames, ["结果", "曲线", "曲线数据", "来源"])
                decimals = int(options[options.index("--decimals") + 1]) if "--decimals" in options else 3
                kelvin = "--unit" in options
                chosen = "单位K / 温升" if kelvin else "单位℃ / 接触电阻 / 最高温度"
                other = "单位℃ / 接触电阻 / 最高温度" if kelvin else "单位K / 温升"
                tables = result_tables(wb["结果"])
                self.assertEqual(list(tables), [chosen, other])
                other_options = [o for o in options if o not in ("--unit", "kelvin")]
                if not kelvin:
                    other_options += ["--unit", "kelvin"]
                other_line = json_line(self.big, *other_options)
                for label, table in ((chosen, line["table"]), (other, other_line["table"])):
                    rows = tables[label]
                    self.assertEqual([r[0] for r in rows], [t["name"] for t in table])
                    for (name, ave, mx), expected in zip(rows, table):
                        for cell, text, lit in ((ave, expected["aveText"], expected["aveHighlighted"]),
                                                (mx, expected["maxText"], expected["maxHighlighted"])):
                            self.assertIsInstance(cell.value, float)
                            self.assertEqual(fixed(cell.value, decimals), text, name)
                            self.assertEqual(cell.number_format, "0" if decimals == 0 else "0." + "0" * decimals)
                            filled = cell.fill.fill_type == "solid" and cell.fill.fgColor.rgb == HIGHLIGHT_FILL
                            self.assertEqual(filled, lit, name)

    def test_values_are_the_unrounded_numbers_of_the_analysis(self):
        wb, line = self.write_report(self.big, "--current", "custom", "--multiplier", "2500")
        rows = result_tables(wb["结果"])["单位℃ / 接触电阻 / 最高温度"]
        for (name, ave, mx), record in zip(rows, line["dataC"]):
            scale = 2500.0 if record["isVoltage"] else 1.0
            self.assertEqual(name, record["name"])
            self.assertEqual(ave.value, record["average"] * scale)
            self.assertEqual(mx.value, record["maxValue"] * scale)

    def test_charts_have_a_series_per_channel_within_the_limit_with_every_peak(self):
        wb, line = self.write_report(self.big, "--current", "0.1a")
        charts = wb["曲线"]._charts
        data = wb["曲线数据"]
        temperature = [r for r in line["dataC"] if not r["isVoltage"]]
        voltage = [r for r in line["dataC"] if r["isVoltage"]]
        ambient = line["headers"][-1]
        rise = [r for r in line["dataK"] if r["name"] != ambient]
        expected = [(temperature, 1.0), (rise, 1.0), (voltage, 10000.0)]
        self.assertEqual(len(charts), 3)
        for chart, (records, scale) in zip(charts, expected):
            self.assertEqual(type(chart).__name__, "ScatterChart")
            self.assertEqual(len(chart.series), len(records))
            for series, record in zip(chart.series, records):
                name_cell = series.tx.strRef.f.split("!")[1].replace("$", "")
                self.assertEqual(data[name_cell].value, record["name"])
                ys = column_values(data, series.yVal.numRef.f)
                xs = column_values(data, series.xVal.numRef.f)
                self.assertLessEqual(len(ys), POINT_LIMIT)
                self.assertGreater(len(ys), POINT_LIMIT // 2)
                self.assertEqual(len(xs), len(ys))
                self.assertEqual(xs, sorted(xs))
                self.assertAlmostEqual(max(ys), record["maxValue"] * scale, delta=1e-9 * scale)
        # The temperature spike of one sample survives the reduction.
        first = column_values(data, charts[0].series[0].yVal.numRef.f)
        self.assertGreater(max(first), 55.0)

    def test_provenance_names_the_file_and_the_options(self):
        wb, line = self.write_report(self.big, "--unit", "kelvin", "--hotspots", "3", "--decimals", "2",
                                     "--low", "-1", "--high", "80", "--current", "custom", "--multiplier", "1234",
                                     "--read", "single")
        facts = {}
        for label, value in ((r[0].value, r[1].value) for r in wb["来源"].iter_rows()):
            facts.setdefault(label, []).append(value)
        self.assertEqual(facts["SHA-256"], [line["file"]["contentHash"]])
        self.assertEqual(facts["文件路径"], [line["file"]["path"]])
        self.assertEqual(facts["文件大小 (字节)"], [line["file"]["fileSize"]])
        self.assertEqual(facts["文件行数"], [line["file"]["lineCount"]])
        self.assertEqual(facts["数据行数"], [line["rowCount"]])
        self.assertEqual(facts["编码"], ["UTF-8"])
        self.assertEqual(facts["分隔符"], ["逗号"])
        self.assertEqual(facts["数据单位"], ["单位K / 温升"])
        self.assertEqual(facts["每个样品热电偶数"], [3])
        self.assertEqual(facts["小数位数"], [2])
        self.assertEqual(facts["突显 值<"], ["-1"])
        self.assertEqual(facts["突显 值>"], ["80"])
        self.assertEqual(facts["倍率"], [1234])
        self.assertEqual(facts["读取方式"], ["单线程读取"])
        self.assertRegex(facts["Quarnel 版本"][0], r"^v\d+$")
        self.assertRegex(facts["导出时间"][0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertRegex(facts["修改时间"][0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

    def test_chinese_and_gbk_titles_round_trip(self):
        for data_file, encoding in ((self.big, "UTF-8"), (self.gbk, "GBK")):
            with self.subTest(encoding=encoding):
                wb, line = self.write_report(data_file, "--report-data", name="names.xlsx")
                self.assertEqual(wb.sheetnames, ["结果", "曲线", "曲线数据", "来源", "数据"])
                data = sheet_rows(wb["数据"])
                self.assertEqual([c.value for c in data[0]], ["行号", "时间 (s)", *line["headers"]])
                names = [r[0] for r in result_tables(wb["结果"])["单位℃ / 接触电阻 / 最高温度"]]
                self.assertEqual(names, [t["name"] for t in line["table"]])
                curve_titles = {c.value for c in sheet_rows(wb["曲线数据"])[0]}
                self.assertTrue(set(line["headers"]) <= curve_titles | {line["headers"][-1]})
                facts = {r[0].value: r[1].value for r in wb["来源"].iter_rows()}
                self.assertEqual(facts["编码"], encoding)
                self.assertEqual(facts["文件路径"], line["file"]["path"])
        self.assertIn("101 <绕组> (C)", line["headers"])
        # The GBK file's layout and the instrument lines above its titles.
        rows = [(r[0].value, r[1].value) for r in wb["来源"].iter_rows()]
        self.assertIn(("格式", "34972A"), rows)
        self.assertEqual([v for k, v in rows if k == "前导行"], ["名称:温升试验", "扫描控制:自动"])

    def test_verdict_columns_time_axis_and_profile(self):
        limits = os.path.join(self.dir, "limits.json")
        with open(limits, "w", encoding="utf-8") as f:
            json.dump({"name": "端子 65 K", "rules": [{"channels": "101", "riseK": 5},
                                                     {"channels": "*", "riseK": 65, "maxC": 120}]}, f)
        target = os.path.join(self.dir, "verdict.xlsx")
        out = run_cli("--format", "json", "--stability", "rate:1,60", "--limits", limits, "--report", target, self.big)
        self.assertEqual(out.returncode, 3, out.stderr)  # channel 101 fails its 5 K
        line = json.loads(out.stdout.decode("utf-8"))
        wb = openpyxl.load_workbook(target)
        result = wb["结果"]
        self.assertEqual([c.value for c in result[2][:2]], ["判定", VERDICT_WORDS[line["verdict"]]])
        by_name = {v["name"]: v for v in line["verdicts"]}
        header = None
        checked = 0
        for row in result.iter_rows(values_only=True):
            if row[0] == "通道":
                header = row
                continue
            if header is None or row[0] not in by_name:
                continue
            expected = by_name[row[0]]
            self.assertEqual(header[3:7], ("限值", "最大温升 (K)", "平衡时间 (s)", "判定"))
            self.assertEqual(row[6], VERDICT_WORDS[expected["verdict"]])
            self.assertEqual(row[4], expected["riseMaxK"])
            self.assertEqual(row[5], expected["stableAtS"])
            checked += 1
        self.assertGreater(checked, 0)
        facts = {}
        for label, value in wb["来源"].iter_rows(values_only=True):
            facts.setdefault(label, []).append(value)
        self.assertEqual(facts["限值配置"], ["端子 65 K"])
        self.assertEqual(len(facts["限值规则"]), 2)
        self.assertEqual(facts["判定准则"], ["温升速率 ≤ 1 K/h（60 分钟窗口）"])
        self.assertEqual(facts["环温列"], ["环温 (C)"])
        self.assertEqual(facts["时间来源"], ["时间列"])
        self.assertEqual(facts["时间跨度 (s)"], [line["time"]["durationS"]])
        data = wb["曲线数据"]
        self.assertEqual(data["A1"].value, "时间 (s)")
        xs = column_values(data, wb["曲线"]._charts[0].series[0].xVal.numRef.f)
        self.assertLessEqual(max(xs), line["time"]["durationS"])

    def test_data_sheet_holds_every_value(self):
        wb, _ = self.write_report(self.gbk, "--report-data", "--columns", name="data.xlsx")
        out = run_cli("--format", "json", "--columns", self.gbk)
        columns = json.loads(out.stdout.decode("utf-8"))["columns"]
        rows = sheet_rows(wb["数据"])[1:]
        self.assertEqual(len(rows), len(columns[0]))
        for k, row in enumerate(rows):
            self.assertEqual(row[0].value, k + 1)
            self.assertEqual(row[1].value, k)  # one scan a second from the time column
            self.assertEqual([c.value for c in row[2:]], [col[k] for col in columns])

    def test_data_beyond_the_sheet_limit_goes_on_to_further_sheets(self):
        path = os.path.join(self.dir, "rows.csv")
        rows = SHEET_ROWS + 2
        with open(path, "w") as f:
            f.write("Sweep #,101 (C)\n")
            f.writelines("%d,%d.5\n" % (r, r % 90) for r in range(rows))
        target = os.path.join(self.dir, "rows.xlsx")
        out = run_cli("--format", "json", "--report", target, "--report-data", path)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(json.loads(out.stdout.decode("utf-8"))["rowCount"], rows)
        wb = openpyxl.load_workbook(target, read_only=True)
        self.assertEqual(wb.sheetnames, ["结果", "曲线", "曲线数据", "来源", "数据", "数据 (2)"])
        first = wb["数据"].iter_rows(max_row=2, values_only=True)
        self.assertEqual(list(next(first))[:2], ["行号", "101 (C)"])
        self.assertEqual(list(next(first)), [1, 0.5])
        self.assertEqual(wb["数据"].max_row, SHEET_ROWS + 1)
        # The rows run on where the first sheet ends.
        self.assertEqual([list(r) for r in wb["数据 (2)"].iter_rows(values_only=True)],
                         [["行号", "101 (C)"], [SHEET_ROWS + 1, SHEET_ROWS % 90 + 0.5],
                          [SHEET_ROWS + 2, (SHEET_ROWS + 1) % 90 + 0.5]])
        wb.close()
        os.remove(path)

    def test_sheets_past_the_last_column_are_a_note_not_a_broken_workbook(self):
        # Two columns per curve; the data sheet adds 行号 and 时间 (s) to the channels.
        for channels, data_written in ((5000, True), (16383, False)):
            with self.subTest(channels=channels):
                path = os.path.join(self.dir, "通道多.csv")
                titles = ["%d (C)" % (10000 + c) for c in range(channels)]
                with open(path, "wb") as f:
                    f.write(daq970a(5, titles, lambda r, c: 20 + r + c % 7))
                wb, line = self.write_report(path, "--report-data", name="wide.xlsx")
                self.assertEqual(len(line["headers"]), channels)
                self.assertEqual(wb["曲线"]._charts, [])
                notes = [c.value for r in wb["曲线"].iter_rows() for c in r if c.value is not None]
                self.assertEqual(len(notes), 1)
                self.assertIn("16384", notes[0])
                self.assertIn("未写入", notes[0])
                data = sheet_rows(wb["数据"])
                if data_written:
                    self.assertEqual(len(data[0]), channels + 2)
                    self.assertEqual(data[0][-1].value, titles[-1])
                else:
                    self.assertEqual([c.value for r in data for c in r if c.value is not None],
                                     ["数据共 %d 列，超过 Excel 每张工作表 16384 列的上限，未写入。" % (channels + 2)])
                os.remove(path)

    def test_forecast_columns_and_summary_only_when_asked(self):
        # A first-order heating (τ 20 min, 40 K) over two τ, a channel that
        # does not heat, and the ambient.
        path = os.path.join(self.dir, "预测.csv")
        with open(path, "wb") as f:
            f.write(daq970a(2400, ["101 (C)", "102 (C)", "环温 (C)"],
                            lambda r, c: (22 + 40 * (1 - math.exp(-r / 1200.0)), 25.0, 22.0)[c]))
        limits = os.path.join(self.dir, "forecast-limits.json")
        with open(limits, "w", encoding="utf-8") as f:
            json.dump({"name": "65 K", "rules": [{"channels": "*", "riseK": 65}]}, f)
        options = ["--stability", "rate:1,60", "--limits", limits]
        reason_words = {"noRise": "开始升温后没有高于噪声的温升",
                        "notJudged": "不预测此通道（电压通道、环境温度列或没有时间轴）"}

        def h_mm(seconds):
            minutes = int(math.floor(seconds / 60.0))
            return "%d:%02d" % (minutes // 60, minutes % 60)

        target = os.path.join(self.dir, "forecast.xlsx")
        out = run_cli("--format", "json", "--forecast", *options, "--report", target, path)
        line = json.loads(out.stdout.decode("utf-8"))
        forecasts = {v["name"]: v["forecast"] for v in line["verdicts"]}
        self.assertNotIn("reason", forecasts["101 (C)"])
        self.assertEqual(forecasts["102 (C)"]["reason"], "noRise")
        # The flat channel leaves the run's equilibrium to the heating one.
        stable = forecasts["101 (C)"]["stableAtS"]
        verdict_word = {"pass": "合格", "fail": "不合格", "cannotForecast": "无法预测"}[line["forecastVerdict"]]
        result = openpyxl.load_workbook(target)["结果"]
        self.assertEqual([c.value for c in result[3][:2]], ["预计", "预计：%s，约 %s 达到热平衡" % (verdict_word, h_mm(stable))])
        header, checked = None, 0
        for row in result.iter_rows(values_only=True):
            if row[0] == "通道":
                header = row
                continue
            if header is None or row[0] not in forecasts:
                continue
            self.assertEqual(header[7:10], ("预计温升 (K)", "± (K)", "预计稳定"))
            expected = forecasts[row[0]]
            if "reason" in expected:
                self.assertEqual((row[7], row[8], row[9]), ("-", None, reason_words[expected["reason"]]))
            else:
                self.assertAlmostEqual(row[7], expected["finalRiseK"], places=9)
                self.assertAlmostEqual(row[8], expected["finalRiseSdK"], places=9)
                self.assertAlmostEqual(row[7], 40, delta=0.5)
                self.assertEqual(row[9], h_mm(expected["stableAtS"]))
            checked += 1
        self.assertEqual(checked, 5)  # the ambient too in the °C table, "-" and why

        # Without --forecast no cell speaks of one.
        plain = os.path.join(self.dir, "no-forecast.xlsx")
        self.assertEqual(run_cli("--format", "json", *options, "--report", plain, path).returncode, 0)
        cells = [c for row in openpyxl.load_workbook(plain)["结果"].iter_rows(values_only=True) for c in row]
        self.assertFalse([c for c in cells if isinstance(c, str) and "预计" in c])

    def test_channels_of_the_same_title_keep_their_own_verdicts(self):
        path = os.path.join(self.dir, "same.csv")
        # Two channels of one title: the first rises 5 K, the second 30 K.
        titles = ["端子 (C)", "端子 (C)", "外壳 (C)", "环温 (C)"]
        rises = [5.0, 30.0, 2.0, 0.0]
        with open(path, "wb") as f:
            f.write(daq970a(120, titles, lambda r, c: 20 + rises[c] * r / 119))
        limits = os.path.join(self.dir, "same.json")
        with open(limits, "w", encoding="utf-8") as f:
            json.dump({"name": "10 K", "rules": [{"channels": "*", "riseK": 10}]}, f)
        target = os.path.join(self.dir, "same.xlsx")
        out = run_cli("--format", "json", "--limits", limits, "--report", target, path)
        self.assertEqual(out.returncode, 3, out.stderr)
        line = json.loads(out.stdout.decode("utf-8"))
        # The ambient column's own verdict is left out of the comparison.
        self.assertEqual([v["verdict"] for v in line["verdicts"]][:3], ["pass", "fail", "pass"])
        verdicts = {}
        label = None
        for row in openpyxl.load_workbook(target)["结果"].iter_rows(values_only=True):
            if isinstance(row[0], str) and row[0].startswith("单位"):
                label = row[0]
            elif label and row[0] not in (None, "通道"):
                verdicts.setdefault(label, []).append((row[0], row[6]))
        self.assertEqual(verdicts["单位℃ / 接触电阻 / 最高温度"][:3],
                         [("端子 (C)", "合格"), ("端子 (C)", "不合格"), ("外壳 (C)", "合格")])
        self.assertEqual(verdicts["单位K / 温升"], [("端子 (C)", "合格"), ("端子 (C)", "不合格"), ("外壳 (C)", "合格")])
        os.remove(path)

    def test_curves_run_over_the_time_column_without_verdict_options(self):
        wb, line = self.write_report(self.big)
        self.assertNotIn("time", line)  # the JSON is as without the report
        self.assertEqual(wb["曲线数据"]["A1"].value, "时间 (s)")
        xs = column_values(wb["曲线数据"], wb["曲线"]._charts[0].series[0].xVal.numRef.f)
        self.assertEqual((xs[0], xs[-1]), (0, 8999))
        facts = {r[0]: r[1] for r in wb["来源"].iter_rows(values_only=True)}
        self.assertEqual(facts["时间来源"], "时间列")
        self.assertEqual(facts["时间跨度 (s)"], 8999)
        # A file without a time column keeps the row number, and its JSON its messages.
        path = os.path.join(self.dir, "untimed.csv")
        with open(path, "w") as f:
            f.write("Sweep #,101 (C),102 (C)\n")
            f.writelines("%d,%d.5,21\n" % (r + 1, 20 + r % 9) for r in range(50))
        wb, line = self.write_report(path, name="untimed.xlsx")
        self.assertEqual(line["messages"], json_line(path)["messages"])
        self.assertEqual(wb["曲线数据"]["A1"].value, "行号")
        facts = {r[0]: r[1] for r in wb["来源"].iter_rows(values_only=True)}
        self.assertEqual(facts["时间跨度 (s)"], "未知")
        os.remove(path)

    def test_report_dir_writes_one_workbook_per_input(self):
        folder = tempfile.mkdtemp(prefix="batch-", dir=self.dir)
        out = run_cli("--format", "json", "--report-dir", folder, self.big, self.gbk)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(sorted(os.listdir(folder)), sorted(["长试验_报告.xlsx", "温升_GBK_报告.xlsx"]))
        for name in os.listdir(folder):
            self.assertEqual(openpyxl.load_workbook(os.path.join(folder, name)).sheetnames[0], "结果")

    def test_unwritable_folder_is_reported_and_leaves_nothing(self):
        blocker = os.path.join(self.dir, "blocker")
        with open(blocker, "w") as f:
            f.write("a file, not a folder")
        targets = [os.path.join(blocker, "r.xlsx"), os.path.join(self.dir, "missing", "r.xlsx")]
        locked = tempfile.mkdtemp(prefix="locked-", dir=self.dir)
        if os.geteuid() != 0:  # root writes into read-only folders anyway
            os.chmod(locked, 0o555)
            targets.append(os.path.join(locked, "r.xlsx"))
        for target in targets:
            with self.subTest(target=target):
                out = run_cli("--format", "json", "--report", target, self.gbk)
                self.assertEqual(out.returncode, 1)
                self.assertIn("cannot write the report", out.stderr.decode("utf-8"))
                self.assertFalse(os.path.exists(target))
                json.loads(out.stdout.decode("utf-8"))  # the result itself is still printed
        os.chmod(locked, 0o755)
        self.assertEqual(os.listdir(locked), [])

    def test_report_dir_gives_files_of_the_same_name_their_own_workbooks(self):
        folder = tempfile.mkdtemp(prefix="same-", dir=self.dir)
        inputs = []
        for sub, name, value in (("a", "run.csv", 30.0), ("b", "run.csv", 40.0), ("c", "run.txt", 50.0)):
            os.makedirs(os.path.join(folder, sub))
            inputs.append(os.path.join(folder, sub, name))
            with open(inputs[-1], "wb") as f:
                f.write(daq970a(20, ["101 (C)", "环温 (C)"], lambda r, c, v=value: v if c == 0 else 20.0))
        out_dir = os.path.join(folder, "reports")
        os.makedirs(out_dir)
        out = run_cli("--format", "json", "--report-dir", out_dir, *inputs)
        self.assertEqual(out.returncode, 0, out.stderr)
        names = ["run_报告.xlsx", "run (2)_报告.xlsx", "run (3)_报告.xlsx"]
        self.assertEqual(sorted(os.listdir(out_dir)), sorted(names))
        for name, data_file in zip(names, inputs):
            facts = {r[0]: r[1] for r in openpyxl.load_workbook(os.path.join(out_dir, name))["来源"].iter_rows(values_only=True)}
            self.assertEqual(os.path.realpath(facts["文件路径"]), os.path.realpath(data_file))
        # Said even when quiet, naming the file that has the usual name.
        err = out.stderr.decode("utf-8")
        for name in names[1:]:
            self.assertIn("report written to %s (run_报告.xlsx is taken by %s)" % (os.path.join(out_dir, name), inputs[0]),
                          err)

    def test_a_report_that_would_replace_a_data_file_is_refused_before_reading(self):
        folder = tempfile.mkdtemp(prefix="same-file-", dir=self.dir)
        data_file = os.path.join(folder, "run.csv")
        shutil.copy(self.gbk, data_file)
        with open(data_file, "rb") as f:
            before = f.read()
        os.symlink(data_file, os.path.join(folder, "link.csv"))
        for target in (data_file, os.path.join(folder, ".", "run.csv"), os.path.join(folder, "link.csv")):
            with self.subTest(target=target):
                out = run_cli("--format", "json", "--report", target, data_file)
                self.assertEqual(out.returncode, 2, out.stderr)
                self.assertIn("would replace the data file", out.stderr.decode("utf-8"))
                self.assertEqual(out.stdout, b"")  # nothing read, nothing printed
                with open(data_file, "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_usage_errors(self):
        for args in (["--report", "a.xlsx", self.big, self.gbk], ["--report-data", self.big],
                     ["--report", "a.xlsx", "--report-dir", self.dir, self.big]):
            with self.subTest(args=args):
                self.assertEqual(run_cli(*args).returncode, 2)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main(verbosity=2)
