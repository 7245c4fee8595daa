/*
 * Drives the connection dialog offscreen through its control ids. Each test builds a dialog from a
 * ConnectionSettings record, then checks which radio is checked, which lists are enabled and which
 * row each list shows. Several tests then click OK or Cancel and compare the record the dialog
 * leaves in m_settings. Stored and Serial build records from the numeric codes the settings file
 * uses, and Dialog fills m_settings before Create so that the initial rows come from it. The last
 * test calls the static IndexOfValue lookup directly against a table with a -1 end mark.
 */
#include "app/ConnectDialog.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace zelmor {
namespace {

// Control ids of the connection dialog, restated here so that a change to them shows.
constexpr int kParallel = 7000, kSerial = 7001, kCom = 7003, kStop = 7004, kBaud = 7005,
              kData = 7006, kParity = 7007, kFlow = 7008, kLpt = 7009;
// The six lists that the serial radio enables and the parallel radio disables; kLpt behaves the
// other way round, as the tests below check.
constexpr int kSerialLists[] = {kCom, kBaud, kData, kParity, kStop, kFlow};

struct Dialog {
    explicit Dialog(ConnectionSettings settings) {
        // The settings must be in place before Create, since the tests expect Create to choose
        // each list's starting row from them.
        dialog.m_settings = std::move(settings);
        EXPECT_TRUE(dialog.Create());
    }
    QString Selected(int id) const {
        const int row = dialog.GetCurSel(id);
        // A negative current row means the list shows no row, which happens when a stored value
        // has no matching row; mapping it to a marker lets the expectations compare plain strings.
        return row < 0 ? QStringLiteral("<none>") : dialog.GetLBText(id, row);
    }
    CConnectDialog dialog;
};

// A connection choice as the settings file holds it: parity and flow control as their codes.
ConnectionSettings Stored(std::string port, std::string lpt, std::string com, int baud, int parity,
                          int stop, int data, int flow, int language = 0) {
    // Parity and flow pass through their code converters, so a test can state them the way the
    // settings file stores them, unknown codes included.
    return {std::move(port),           std::move(lpt), std::move(com), baud,
            ParityFromCode(parity),    stop,           data,           FlowFromCode(flow),
            LanguageFromCode(language)};
}

ConnectionSettings Serial(std::string port, int baud, int parity, int stop, int data, int busy,
                          int language = 0) {
    // A serial choice: the port name serves as both the chosen port and the serial port name, with
    // no parallel port name.
    return Stored(port, "", port, baud, parity, stop, data, busy, language);
}

TEST(ConnectDialog, FirstStartSelectsTheFirstRowsOnSerial) {
    // An empty record stands for a first start with no port kind, so the serial radio and the
    // first row of each serial list are chosen, and the parallel list stays disabled with no row.
    Dialog d(ConnectionSettings{});
    EXPECT_TRUE(d.dialog.IsItemChecked(kSerial));
    EXPECT_FALSE(d.dialog.IsItemChecked(kParallel));
    EXPECT_EQ(d.Selected(kCom), "COM1");
    EXPECT_EQ(d.Selected(kBaud), "  2400");
    EXPECT_EQ(d.Selected(kData), "8bit");
    EXPECT_EQ(d.Selected(kParity), "なし");
    EXPECT_EQ(d.Selected(kStop), "1bit");
    EXPECT_EQ(d.Selected(kFlow), "なし");
    EXPECT_FALSE(d.dialog.IsItemEnabled(kLpt));
    EXPECT_EQ(d.Selected(kLpt), "<none>");
    for (const int id : kSerialLists) {
        EXPECT_TRUE(d.dialog.IsItemEnabled(id)) << id;
    }
}

TEST(ConnectDialog, ParallelChoiceShowsItsPortInEachLanguage) {
    // The parallel list's rows differ by language (language 0 adds a bracketed suffix, language 1
    // shows the bare name), but the same row is selected either way.
    for (const auto& [language, row] : {std::pair{0, "LPT2(278)"}, std::pair{1, "LPT2"}}) {
        Dialog d(Stored("LPT2", "LPT2", "", 0, 0, 0, 0, 0, language));
        EXPECT_TRUE(d.dialog.IsItemChecked(kParallel));
        EXPECT_FALSE(d.dialog.IsItemChecked(kSerial));
        EXPECT_TRUE(d.dialog.IsItemEnabled(kLpt));
        EXPECT_EQ(d.Selected(kLpt), row);
        for (const int id : kSerialLists) {
            EXPECT_FALSE(d.dialog.IsItemEnabled(id)) << id;
        }
    }
}

TEST(ConnectDialog, StoredValuesSelectTheirRows) {
    struct Case {
        ConnectionSettings stored;
        int list;
        const char* shown;
        const char* why;
    };
    // Speeds go through IndexOfValue on kBaudRates. 1200 is not in the table, so the lookup gives
    // 0 and row 0, "  2400", is shown. 57600 and 115200 are in the table past the last listed row,
    // so no row is shown. Flow codes 7 and -1 are reset to the first row, while 3 and 4 are kept
    // and leave no row. An empty or unknown port kind falls back to COM1 even though the serial
    // name holds COM5.
    const Case cases[] = {
        {Serial("COM3", 9600, 3, 1, 8, 0), kCom, "COM3", "stored port"},
        {Serial("COM9", 9600, 3, 1, 8, 0), kCom, "<none>", "port beyond the list"},
        {Serial("COMx", 9600, 3, 1, 8, 0), kCom, "<none>", "port without a number"},
        {Serial("COM1", 1200, 3, 1, 8, 0), kBaud, "  2400", "speed not in the table"},
        {Serial("COM1", 38400, 3, 1, 8, 0), kBaud, " 38400", "last listed speed"},
        {Serial("COM1", 57600, 3, 1, 8, 0), kBaud, "<none>", "speed in the table, not listed"},
        {Serial("COM1", 115200, 3, 1, 8, 0), kBaud, "<none>", "speed in the table, not listed"},
        {Serial("COM1", 9600, 1, 1, 8, 0), kParity, "偶数", "parity code 1"},
        {Serial("COM1", 9600, 2, 1, 8, 0), kParity, "奇数", "parity code 2"},
        {Serial("COM1", 9600, 0, 1, 8, 0), kParity, "なし", "parity code unknown"},
        {Serial("COM1", 9600, 3, 2, 8, 0), kStop, "2bit", "two stop bits"},
        {Serial("COM1", 9600, 3, 1, 7, 0), kData, "7bit", "seven data bits"},
        {Serial("COM1", 9600, 3, 1, 8, 2), kFlow, "XON/XOFF", "flow row 2"},
        {Serial("COM1", 9600, 3, 1, 8, 7, 1), kFlow, "None", "flow code 7 is reset"},
        {Serial("COM1", 9600, 3, 1, 8, -1, 1), kFlow, "None", "negative flow code is reset"},
        {Serial("COM1", 9600, 3, 1, 8, 3), kFlow, "<none>", "flow code 3 passes the bound"},
        {Serial("COM1", 9600, 3, 1, 8, 4), kFlow, "<none>", "flow code 4 passes the bound"},
        {Stored("", "", "COM5", 0, 0, 0, 0, 0, 0), kCom, "COM1", "no port chosen: COM1"},
        {Stored("USB", "", "COM5", 0, 0, 0, 0, 0, 0), kCom, "COM1", "unknown port kind: COM1"},
    };
    for (const Case& c : cases) {
        Dialog d(c.stored);
        // The reason string names the failing case in the output, since all cases share one test.
        EXPECT_EQ(d.Selected(c.list), QString::fromUtf8(c.shown)) << c.why;
    }
}

TEST(ConnectDialog, OkOnSerialTakesEveryListButTheParallelPort) {
    // Starting on parallel with LPT3 shows that the parallel name survives a switch to serial and
    // OK.
    Dialog d(Stored("LPT3", "LPT3", "COM1", 2400, 3, 1, 8, 0, 0));
    d.dialog.ClickItem(kSerial);
    d.dialog.ChooseRow(kCom, 3);
    d.dialog.ChooseRow(kBaud, 4);
    d.dialog.ChooseRow(kData, 1);
    d.dialog.ChooseRow(kParity, 2);
    d.dialog.ChooseRow(kStop, 1);
    d.dialog.ChooseRow(kFlow, 1);
    d.dialog.ClickItem(ui::IDOK);

    EXPECT_EQ(d.dialog.result(), ui::IDOK);
    // Each chosen row maps back to a stored value: COM row 3 gives COM4, baud row 4 gives 38400,
    // data row 1 gives 7 bits, parity row 2 gives code 2, stop row 1 gives 2 bits and flow row 1
    // gives code 1.
    EXPECT_EQ(d.dialog.m_settings, (Stored("COM4", "LPT3", "COM4", 38400, 2, 2, 7, 1, 0)));
}

TEST(ConnectDialog, OkOnParallelChangesOnlyThePortNames) {
    const ConnectionSettings before = Stored("COM2", "LPT1", "COM2", 19200, 1, 2, 7, 2, 0);
    Dialog d(before);
    d.dialog.ClickItem(kParallel);
    d.dialog.ChooseRow(kLpt, 2);
    d.dialog.ClickItem(ui::IDOK);

    // Only the two names change; the serial fields keep their stored values while their lists are
    // disabled.
    ConnectionSettings expected = before;
    expected.portName = "LPT3";
    expected.lptName = "LPT3";
    EXPECT_EQ(d.dialog.m_settings, expected);
}

TEST(ConnectDialog, ListWithoutARowKeepsTheStoredValueAtOk) {
    // COM9, 57600 and flow code 3 all leave their lists without a row; OK then keeps the stored
    // values rather than writing an absent row.
    Dialog d(Stored("COM9", "", "COM9", 57600, 3, 1, 8, 3, 0));
    d.dialog.ClickItem(ui::IDOK);
    EXPECT_EQ(d.dialog.m_settings, (Stored("COM9", "", "COM9", 57600, 3, 1, 8, 3, 0)));

    // The same holds for a parallel port name beyond the list.
    Dialog p(Stored("LPT7", "LPT7", "COM1", 0, 0, 0, 0, 0, 0));
    p.dialog.ClickItem(ui::IDOK);
    EXPECT_EQ(p.dialog.m_settings.portName, "LPT7");
}

// The other kind of port was never chosen, so its list starts without a row; turning to it
// shows and takes its first row rather than an empty port name.
TEST(ConnectDialog, RadioThatEnablesAListWithoutARowSelectsTheFirstRow) {
    struct Case {
        ConnectionSettings stored;
        int radio;
        int list;
        const char* shown;
        const char* portName;
    };
    const Case cases[] = {
        {Stored("LPT1", "LPT1", "", 9600, 3, 1, 8, 0, 0), kSerial, kCom, "COM1", "COM1"},
        {Stored("COM2", "", "COM2", 9600, 3, 1, 8, 0, 0), kParallel, kLpt, "LPT1(378)", "LPT1"},
    };
    for (const Case& c : cases) {
        Dialog d(c.stored);
        // Before the click, the list of the unused port kind shows no row; the click picks row 0,
        // and OK stores that row's name.
        EXPECT_EQ(d.Selected(c.list), "<none>");
        d.dialog.ClickItem(c.radio);
        EXPECT_EQ(d.Selected(c.list), c.shown);
        d.dialog.ClickItem(ui::IDOK);
        EXPECT_EQ(d.dialog.m_settings.portName, c.portName);
    }
    // A list already in use keeps what it shows, even when that is no row.
    Dialog kept(Stored("COM9", "", "COM9", 57600, 3, 1, 8, 0, 0));
    // Clicking the radio that is already chosen leaves lists without a row untouched.
    kept.dialog.ClickItem(kSerial);
    EXPECT_EQ(kept.Selected(kCom), "<none>");
    EXPECT_EQ(kept.Selected(kBaud), "<none>");
}

TEST(ConnectDialog, RadioButtonsSwitchTheEnabledFields) {
    Dialog d(ConnectionSettings{});
    d.dialog.ClickItem(kParallel);
    EXPECT_TRUE(d.dialog.IsItemEnabled(kLpt));
    for (const int id : kSerialLists) {
        EXPECT_FALSE(d.dialog.IsItemEnabled(id)) << id;
    }
    d.dialog.ClickItem(kSerial);
    EXPECT_FALSE(d.dialog.IsItemEnabled(kLpt));
    for (const int id : kSerialLists) {
        EXPECT_TRUE(d.dialog.IsItemEnabled(id)) << id;
    }
}

TEST(ConnectDialog, CancelLeavesTheRecordAlone) {
    const ConnectionSettings before = Stored("COM2", "LPT1", "COM2", 19200, 1, 2, 7, 2, 0);
    Dialog d(before);
    // A row is chosen before Cancel to show that pending choices are dropped rather than written
    // back.
    d.dialog.ChooseRow(kCom, 5);
    d.dialog.ClickItem(ui::IDCANCEL);
    EXPECT_EQ(d.dialog.result(), ui::IDCANCEL);
    EXPECT_EQ(d.dialog.m_settings, before);
}

TEST(ConnectDialog, TextsFollowTheLanguage) {
    Dialog ja(ConnectionSettings{});
    // An empty record gives language 0; labels are looked up by control id in each language.
    EXPECT_EQ(ja.dialog.windowTitle(), "通信設定");
    EXPECT_EQ(ja.dialog.ItemText(ui::IDOK), "接続");
    EXPECT_EQ(ja.dialog.ItemText(4005), "ストップビット");
    EXPECT_EQ(ja.dialog.ItemText(7000), "パラレル接続");

    Dialog en(Stored("", "", "", 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(en.dialog.windowTitle(), "Interface Setting");
    EXPECT_EQ(en.dialog.ItemText(ui::IDOK), "Next");
    EXPECT_EQ(en.dialog.ItemText(ui::IDCANCEL), "Cancel");
    EXPECT_EQ(en.dialog.ItemText(4002), "Baud Rate     ");
    EXPECT_EQ(en.dialog.ItemText(7000), "Parallel Interface");
    // In English the baud list has five rows and the port list eight, the limits behind the "not
    // listed" and "beyond the list" cases above.
    EXPECT_EQ(en.dialog.GetCount(kBaud), 5);
    EXPECT_EQ(en.dialog.GetCount(kCom), 8);
    EXPECT_EQ(en.dialog.GetLBText(kParity, 1), "Even");
}

TEST(ConnectDialog, IndexOfValueScansUpToTheEnd) {
    const int table[] = {10, 20, -1, 30};
    EXPECT_EQ(CConnectDialog::IndexOfValue(table, 10), 0);
    EXPECT_EQ(CConnectDialog::IndexOfValue(table, 20), 1);
    // The -1 ends the scan, so 30 after it is never reached; a value not found before the mark
    // gives 0, the same as a match at the first position.
    EXPECT_EQ(CConnectDialog::IndexOfValue(table, 30), 0); // past the end mark
    EXPECT_EQ(CConnectDialog::IndexOfValue(table, 99), 0);
    // 115200 sits at position 6 of kBaudRates, beyond the five listed rows, which is why that
    // speed selects no row.
    EXPECT_EQ(CConnectDialog::IndexOfValue(CConnectDialog::kBaudRates, 115200), 6);
}

} // namespace
} // namespace zelmor
