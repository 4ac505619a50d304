/*
 * Checks that Style hands out fonts and Qt style sheets exactly as the windows expect, and that
 * the image resources the pages load exist and can be read. initTestCase registers the embedded
 * resources through GuiResources::initialize before any other slot runs, and every later check
 * depends on that: the Roboto faces, the ":arrowList" and ":good" images that sheets refer to, the
 * svg icons and the animated gif. One _data table drives both the declared-font check and the
 * resolved-font check. The rendering test grabs a real QPushButton to confirm that a sheet's
 * colour reaches the painted pixels.
 */
#include "GuiResources.h"
#include "Style.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QMovie>
#include <QPushButton>
#include <QSvgRenderer>
#include <QtTest>

#include "TestRegistry.h"

class StyleTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot. Without it Roboto and the ":"-prefixed resources are not
    // found, so the family, resource and movie checks would fail.
    void initTestCase() { GuiResources::initialize(); }

    // Two independent Style instances must report the same families, so building a second Style
    // neither changes the family name nor depends on being the first one created.
    void facesLoadAsRoboto() {
        Style first;
        Style second;
        QCOMPARE(first.regularFamily(), QString("Roboto"));
        QCOMPARE(first.boldFamily(), QString("Roboto"));
        QCOMPARE(first.italicFamily(), QString("Roboto"));
        QCOMPARE(second.regularFamily(), first.regularFamily());
        QCOMPARE(second.boldFamily(), first.boldFamily());
        QCOMPARE(second.italicFamily(), first.italicFamily());
    }

    // Each row pairs a Style font getter with its expected point size, weight and slant. The
    // weight column holds the QFont weight value as an int.
    void fonts_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        // This Style only supplies the fonts. The rows keep QFont values, which fonts() and
        // fontsResolveToTheBundledFamily read after this Style is gone.
        Style s;
        QTest::newRow("text") << s.getTextStyle() << 10 << int(QFont::Normal) << false;
        QTest::newRow("normal text bold") << s.getNormalTextBoldStyle() << 10 << int(QFont::Bold) << false;
        QTest::newRow("title") << s.getTitleStyle() << 12 << int(QFont::Normal) << false;
        QTest::newRow("title italic") << s.getTitleItalicStyle() << 12 << int(QFont::Normal) << true;
        QTest::newRow("text bold") << s.getTextBoldStyle() << 12 << int(QFont::Bold) << false;
        QTest::newRow("title bold") << s.getTitleBoldStyle() << 12 << int(QFont::Bold) << false;
        QTest::newRow("extra title bold") << s.getExtraTitleBold() << 14 << int(QFont::Bold) << false;
        QTest::newRow("extra title bold 3 points") << s.getExtraTitleBold3points() << 20 << int(QFont::Bold) << false;
    }

    // Checks what each font asks for (family, size, weight, slant). It does not check what the
    // font system picks to draw; the next test covers that.
    void fonts() {
        QFETCH(QFont, font);
        QFETCH(int, points);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QCOMPARE(font.family(), QString("Roboto"));
        QCOMPARE(font.pointSize(), points);
        QCOMPARE(font.weight(), weight);
        QCOMPARE(font.italic(), italic);
    }

    // What the windows get, not what they ask for: each style font resolves to the
    // embedded family in its weight and slant, with no fallback face put in its place.
    void fontsResolveToTheBundledFamily_data() { fonts_data(); }
    // Roboto must be listed in the font database first, or QFontInfo would report a substitute
    // face. Bold is expected exactly when the row's weight is at least Bold. For example, the
    // "title italic" row (12 points, Normal, italic) must resolve to a face that is not bold but
    // is italic.
    void fontsResolveToTheBundledFamily() {
        QFETCH(QFont, font);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QVERIFY(QFontDatabase().families().contains(QStringLiteral("Roboto")));
        const QFontInfo resolved(font);
        QCOMPARE(resolved.family(), QString("Roboto"));
        QCOMPARE(resolved.bold(), weight >= int(QFont::Bold));
        QCOMPARE(resolved.italic(), italic);
    }

    // Text bold and title bold must be the same font. The normal-text bold font must equal the
    // plain text font with only its weight raised, so any other difference, such as a size change,
    // fails here.
    void fontRelations() {
        Style s;
        QCOMPARE(s.getTextBoldStyle(), s.getTitleBoldStyle());
        QFont text = s.getTextStyle();
        text.setWeight(QFont::Bold);
        QCOMPARE(text, s.getNormalTextBoldStyle());
    }

    // Each sheet is compared character for character. A change in spacing, semicolons or tabs
    // fails even where Qt would parse both versions the same way.
    void sheets_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("expected");
        Style s;
        QTest::newRow("button")
            << s.getStyleButton()
            << "QPushButton:enabled{border-radius: 7px;background-color: #A8A61D;color:white;height: 2em;width: "
               "100;}QPushButton:!enabled{border-radius: 7px;background-color: #d3d272;color:white;height: "
               "2em;width: 100;}QPushButton:pressed{border-radius: 7px;background-color: #A8A61D;color:white;height: "
               "2em;width: 100;}QPushButton:hover:!pressed{border-radius: 7px;background-color: "
               "#7c7b12;color:white;height: 2em;width: 100;}";
        // Only the enabled state of the browse button has a 26px height; its other three states
        // keep 2em, and the expected string pins that difference.
        QTest::newRow("button browse")
            << s.getStyleButtonBrowse()
            << "QPushButton:enabled{border-radius: 0px;background-color: #A8A61D;color:white;height: 26px;width: "
               "80;}QPushButton:!enabled{border-radius: 0px;background-color: #d3d272;color:white;height: 2em;width: "
               "80;}QPushButton:pressed{border-radius: 0px;background-color: #A8A61D;color:white;height: 2em;width: "
               "80;}QPushButton:hover:!pressed{border-radius: 0px;background-color: #7c7b12;color:white;height: "
               "2em;width: 80;}";
        QTest::newRow("load bar") << s.getStyleLoadBar()
                                  << "QProgressBar { border: 2px solid grey;border-radius: 5px;} QProgressBar::chunk "
                                     "{ background-color: #A8A61D; width: 7px;\t margin: 0.5px;\t }";
        QTest::newRow("progress bar") << s.getStyleProgressBar()
                                      << "QProgressBar { border: 2px solid grey;border-radius: 5px; text-align: "
                                         "center; }\t QProgressBar::chunk {background-color: #A8A61D;width: 20px; }";
        // The drop-down arrow uses the ":arrowList" resource, which resourcesOfThePages checks is
        // a readable 17x10 png.
        QTest::newRow("combo box") << s.getStyleComboBox()
                                   << "QComboBox {border: 1px solid gray;border-radius: 3px;color:black;}QComboBox "
                                      "QAbstractItemView {border: 2px solid darkgray;selection-background-color: "
                                      "#A8A61D;}QComboBox::drop-down{background: "
                                      "#FFFFFF}QComboBox::down-arrow{image: url(:arrowList);width: 14px;height: 14px;}";
        QTest::newRow("button selected") << s.getStyleButtonSelected()
                                         << "QPushButton{border-radius: 0px;background:#A8A61D;height: "
                                            "2em;color:white;border:1px solid darkgray;}";
        QTest::newRow("button not selected") << s.getStyleButtonNotSelected()
                                             << "QPushButton{border-radius: 0px;height: "
                                                "2em;background:white;color:black;border: 1px solid darkgray;}";
        // The checked indicator uses ":good", also checked by resourcesOfThePages.
        QTest::newRow("check box") << s.getStyleCheckBox()
                                   << "QCheckBox::indicator:checked {image: url(:good);}QCheckBox{color: black;}";
        QTest::newRow("item uncheckable") << s.getStyleItemListUncheckable() << "QListWidgetItem{color:gray}";
        QTest::newRow("item black") << s.getStyleItemListBlack() << "QListWidgetItem{color:black}";
        QTest::newRow("tab") << s.getStyleTabWidget() << "QTabBar:tab:selected{background: #A8A61D;}";
        QTest::newRow("table") << s.getStyleTableWidget() << "QTableWidget::item:selected{ background-color: #A8A61D;}";
        QTest::newRow("label disabled") << s.getStyleLabelDisabled() << "QLabel{color:gray;}";
        QTest::newRow("label enabled") << s.getStyleLabelEnabled() << "QLabel{color:black}";
        QTest::newRow("list") << s.getStyleList() << "QListWidget{height: 5em;}";
        QTest::newRow("error label") << s.getStyleErrorLabel() << "QLabel{color:red}";
        QTest::newRow("black label") << s.getStyleColorBlackLabel() << "QLabel{color:black;}";
        QTest::newRow("black line edit") << s.getStyleColorBlackLineEdit() << "QLineEdit{color:black;}";
        QTest::newRow("black button") << s.getStyleColorBlackButton() << "QPushButton{color:black;}";
        QTest::newRow("text edit") << s.getStyleTextEdit() << "QTextEdit{height:2em;color:black;}";
    }

    void sheets() {
        QFETCH(QString, sheet);
        QFETCH(QString, expected);
        QCOMPARE(sheet, expected);
    }

    // The tabs inside the two bar sheets are part of the exact strings. The tab count catches a
    // tab replaced by a single space, and the size catches any character added or removed.
    void barSheetsKeepTheirTabs() {
        Style s;
        QCOMPARE(s.getStyleLoadBar().size(), 138);
        QCOMPARE(s.getStyleLoadBar().count('\t'), 2);
        QCOMPARE(s.getStyleProgressBar().size(), 142);
        QCOMPARE(s.getStyleProgressBar().count('\t'), 1);
    }

    // Renders the button off screen and reads the pixel at mid-width, 4 rows down, inside the
    // background below the 7px rounded corners. QColor::name() returns lower-case "#rrggbb", so
    // the enabled colour is expected as "#a8a61d" although the sheet writes "#A8A61D".
    void disabledButtonIsPaleAccent() {
        Style s;
        QPushButton button("x");
        button.setStyleSheet(s.getStyleButton());
        button.setEnabled(false);
        // Gives the grab a fixed size so the sampled point always falls inside the button.
        button.resize(120, 40);
        const QImage image = button.grab().toImage();
        QCOMPARE(image.pixelColor(image.width() / 2, 4).name(), QString("#d3d272"));
        button.setEnabled(true);
        const QImage enabled = button.grab().toImage();
        QCOMPARE(enabled.pixelColor(enabled.width() / 2, 4).name(), QString("#a8a61d"));
    }

    // Each row gives a resource path, the format the reader must use and the expected pixel size.
    // The svg rows carry an empty QSize because they are only checked for a valid renderer.
    void resourcesOfThePages_data() {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("logo") << ":logoG" << QByteArray("png") << QSize(235, 71);
        QTest::newRow("arrow") << ":arrowList" << QByteArray("png") << QSize(17, 10);
        QTest::newRow("good") << ":good" << QByteArray("png") << QSize(17, 13);
        QTest::newRow("bad") << ":bad" << QByteArray("png") << QSize(17, 13);
        QTest::newRow("waiting") << ":reloadActif" << QByteArray("gif") << QSize(26, 26);
        // Each name becomes a ":"-prefixed path; for example "wifi" becomes ":wifi". These are the
        // same words the synchro page tests expect as the object names of icon cells.
        for (const char* name :
             {"footersvg", "one", "two", "three", "filaire", "wifi", "cellulaire", "cellulaireoff", "unknown", "online",
              "offline", "batterylow", "locked", "refusedbyuser", "notupdated", "meterreading", "localcom"})
            QTest::newRow(name) << QString(":") + name << QByteArray("svg") << QSize();
    }

    // QVERIFY2 prints the missing path. An svg stops at renderer validity. Other formats are read
    // with an explicit format: the header size must match, then a full decode must not return a
    // null image, which catches data that is damaged behind a correct header.
    void resourcesOfThePages() {
        QFETCH(QString, resource);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QVERIFY2(QFile::exists(resource), qPrintable(resource));
        if (format == "svg") {
            QVERIFY(QSvgRenderer(resource).isValid());
            return;
        }
        QImageReader reader(resource, format);
        QCOMPARE(reader.size(), size);
        QVERIFY(!reader.read().isNull());
    }

    // A single-frame gif would pass resourcesOfThePages, so this check requires more than one
    // frame to confirm the waiting icon actually animates.
    void waitingAnimationHasFrames() {
        QMovie movie(":reloadActif");
        QVERIFY(movie.isValid());
        QVERIFY(movie.frameCount() > 1);
    }
};

TS_TEST(StyleTest)
#include "tst_style.moc"
