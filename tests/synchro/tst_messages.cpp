/*
 * Checks the message classes on their own, with no service or transport. SimpleCommandTest covers
 * the envelope reader: read replaces both type and content whatever text it gets, falling back to
 * an empty type and an empty object. MessageReadingTest wraps each row's content in an envelope
 * and reads it into a SimpleCommand. It then builds the named class through readBack and compares
 * a one-line summary of what that class took. MessageWritingTest checks each class's toJson: the
 * indented layout, the two top-level members, and the exact content object, including the key each
 * code list is written under.
 */
#include "CloseDeviceDto.h"
#include "DeviceLightDto.h"
#include "DownloadRoundRequestDto.h"
#include "DownloadRoundResponseDto.h"
#include "DownloadTagRequestDto.h"
#include "ErrorDto.h"
#include "ListDeviceRequest.h"
#include "ListDeviceResponseDto.h"
#include "ListRoundRequestDto.h"
#include "ListRoundResponseDto.h"
#include "RemoveRoundDto.h"
#include "SimpleCommand.h"
#include "UploadParametersRequestDto.h"
#include "UploadParametersResponseDto.h"
#include "UploadRoundRequestDto.h"
#include "UploadRoundResponseDto.h"

#include <QJsonDocument>
#include <QtTest>

#include "TestRegistry.h"

#include <functional>

using MessageWriter = std::function<QByteArray()>;
// Lets a std::function that returns written JSON sit in a test data column, so each write row
// builds its own object when the test runs.
Q_DECLARE_METATYPE(MessageWriter)

namespace {
// Text that does not parse to a JSON object yields an empty object, which is what the read rows
// expect for unusable input.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Formats a list as [A,B] with no blanks. An empty list gives [], and empty strings show as
// adjacent commas, as in [A,,,B].
QString codes(const QList<QString>& list) {
    return "[" + QStringList(list).join(',') + "]";
}

// What a reading constructor took from a body, as one line per class.
QString readBack(const QString& kind, const SimpleCommand& command) {
    // Each branch builds one class from the command and prints only what that class exposes. A
    // two-string arg fills %1 and %2 together, and the next arg fills the lowest marker left, so
    // encoding lands in %3 here.
    if (kind == "DownloadRoundRequestDto") {
        const DownloadRoundRequestDto dto(command);
        return QString("device=%1 quarn=%2 encoding=%3 codes=%4")
            .arg(dto.deviceId(), dto.quarn())
            .arg(dto.encoding())
            .arg(codes(dto.roundCodeList()));
    }
    if (kind == "DownloadRoundResponseDto") {
        const DownloadRoundResponseDto dto(command);
        return QString("device=%1 codes=%2").arg(dto.deviceId(), codes(dto.roundCodeList()));
    }
    if (kind == "UploadRoundRequestDto") {
        const UploadRoundRequestDto dto(command);
        return QString("device=%1 codes=%2 encoding=%3")
            .arg(dto.deviceId(), codes(dto.roundCodeList()))
            .arg(dto.encoding());
    }
    if (kind == "UploadRoundResponseDto") {
        const UploadRoundResponseDto dto(command);
        return QString("device=%1 quarn=%2 codes=%3").arg(dto.deviceId(), dto.quarn(), codes(dto.roundCodeList()));
    }
    if (kind == "RemoveRoundDto") {
        const RemoveRoundDto dto(command);
        return QString("device=%1 codes=%2").arg(dto.deviceId(), codes(dto.roundCodeList()));
    }
    if (kind == "ListRoundRequestDto")
        return "device=" + ListRoundRequestDto(command).deviceId();
    if (kind == "ListRoundResponseDto") {
        const ListRoundResponseDto dto(command);
        QStringList rounds;
        // Each round prints as code/name/update. An element that is not an object still yields an
        // entry, shown as //0.
        for (const RoundDataDto& round : dto.listRounds())
            rounds << QString("%1/%2/%3").arg(round.roundCode(), round.roundName()).arg(round.update());
        return QString("device=%1 rounds=[%2]").arg(dto.deviceId(), rounds.join(','));
    }
    if (kind == "ListDeviceResponseDto") {
        QStringList devices;
        const ListDeviceResponseDto dto(command);
        // Devices print as serial/status in the order the reader keeps them; per the rows, the
        // serial comes from the deviceId member.
        for (const DeviceWithStatusDto& device : dto.listDevices())
            devices << device.getSerial() + "/" + device.getStatus();
        return "devices=[" + devices.join(',') + "]";
    }
    if (kind == "CloseDeviceDto")
        return "device=" + CloseDeviceDto(command).deviceId();
    if (kind == "DeviceLightDto")
        return "device=" + DeviceLightDto(command).deviceId();
    if (kind == "DownloadTagRequestDto") {
        const DownloadTagRequestDto dto(command);
        return QString("device=%1 quarn=%2 encoding=%3").arg(dto.deviceId(), dto.quarn()).arg(dto.encoding());
    }
    if (kind == "UploadParametersRequestDto") {
        const UploadParametersRequestDto dto(command);
        return QString("device=%1 encoding=%2").arg(dto.deviceId()).arg(dto.encoding());
    }
    if (kind == "UploadParametersResponseDto") {
        const UploadParametersResponseDto dto(command);
        return QString("device=%1 quarn=%2").arg(dto.deviceId(), dto.quarn());
    }
    if (kind == "ErrorDto") {
        const ErrorDto dto(command);
        return QString("device=%1 error=%2").arg(dto.deviceId(), dto.errorType());
    }
    if (kind == "ListDeviceRequest") {
        // No accessors: what it read shows in what it writes again.
        ListDeviceRequest dto(command);
        // Numbers are printed through toInt and strings through toString, so anything the reader
        // set aside shows as 0 or empty in the written content.
        const QJsonObject content = QJsonDocument::fromJson(dto.toJson()).object().value("content").toObject();
        return QString("client=%1 site=%2 ucid=%3 token=%4")
            .arg(content.value("idClient").toInt())
            .arg(content.value("idSite").toInt())
            .arg(content.value("teslUcid").toString(), content.value("token").toString());
    }
    // No expected row equals this text, so a misspelt kind fails the comparison instead of
    // passing.
    return "unknown kind " + kind;
}
} // namespace

// Tests the envelope itself: read on any text, and toJson with no content.
class SimpleCommandTest : public QObject {
    Q_OBJECT

private slots:
    // Anything that is not a JSON object leaves type empty and content {}. A non-string type gives
    // an empty type while content is still taken, and a non-object content gives {} while type is
    // kept. Extra members are ignored and the case of the type word is kept.
    void read_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("compact") << QByteArray(R"({"type":"ERROR","content":{"deviceId":"D1"}})") << "ERROR"
                                 << QByteArray(R"({"deviceId":"D1"})");
        QTest::newRow("indented") << QByteArray("{\n    \"content\": {\n    },\n    \"type\": \"LISTROUND\"\n}\n")
                                  << "LISTROUND" << QByteArray("{}");
        QTest::newRow("not JSON") << QByteArray("type=ERROR") << "" << QByteArray("{}");
        QTest::newRow("empty text") << QByteArray() << "" << QByteArray("{}");
        QTest::newRow("top-level array") << QByteArray(R"([{"type":"ERROR","content":{}}])") << "" << QByteArray("{}");
        QTest::newRow("type as number") << QByteArray(R"({"type":12,"content":{"a":1}})") << ""
                                        << QByteArray(R"({"a":1})");
        QTest::newRow("content as string")
            << QByteArray(R"({"type":"ERROR","content":"x"})") << "ERROR" << QByteArray("{}");
        QTest::newRow("content missing") << QByteArray(R"({"type":"ERROR"})") << "ERROR" << QByteArray("{}");
        QTest::newRow("extra members ignored")
            << QByteArray(R"({"id":7,"type":"CLOSEDEVICERESPONSE","content":{},"more":[1]})") << "CLOSEDEVICERESPONSE"
            << QByteArray("{}");
        QTest::newRow("case kept") << QByteArray(R"({"type":"listDeviceResponse","content":{}})")
                                   << "listDeviceResponse" << QByteArray("{}");
    }
    // The command starts with type OLD and content {old:true}, so every row also proves that read
    // overwrites both, even on unusable text.
    void read() {
        QFETCH(QByteArray, text);
        QFETCH(QString, type);
        QFETCH(QByteArray, content);
        SimpleCommand command("OLD", object(R"({"old":true})"));
        command.read(text);
        QCOMPARE(command.type(), type);
        QCOMPARE(command.content(), QJsonDocument::fromJson(content).object());
    }

    // A command built from a type alone must still write content as an empty object. QJsonObject
    // keys come back sorted, hence content before type.
    void bareEnvelopeCarriesAnEmptyContentObject() {
        const QByteArray json = SimpleCommand("LISTROUND").toJson();
        const QJsonObject written = QJsonDocument::fromJson(json).object();
        QCOMPARE(written.keys(), QStringList({"content", "type"}));
        QVERIFY(written.value("content").isObject());
        QVERIFY(written.value("content").toObject().isEmpty());
        QCOMPARE(written.value("type").toString(), QString("LISTROUND"));
    }
};

// Each slot pairs a _data table of kind, content and expected summary with check().
class MessageReadingTest : public QObject {
    Q_OBJECT

private slots:
    // Round messages: codes are read from "roundCode", never from the "roundsCode" they are written under.
    void rounds_data() {
        // The rows record which members each reader takes. The load request keeps quarn, carriage
        // return and line feed included, and roundCode, while its deviceId stays empty and its
        // encoding 0. A quarn or code list of the wrong JSON type reads as empty.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("load request: quarn and roundCode only")
            << "DownloadRoundRequestDto"
            << QByteArray(R"({"deviceId":"D1","quarn":"0ABC\r\n","encoding":2,"roundCode":["R1","R2"]})")
            << "device= quarn=0ABC\r\n encoding=0 codes=[R1,R2]";
        QTest::newRow("load request: roundsCode is not read")
            << "DownloadRoundRequestDto" << QByteArray(R"({"roundsCode":["R1"]})")
            << "device= quarn= encoding=0 codes=[]";
        QTest::newRow("load reply") << "DownloadRoundResponseDto"
                                    << QByteArray(R"({"deviceId":"D1","roundCode":["R9"]})") << "device= codes=[R9]";
        QTest::newRow("unload request") << "UploadRoundRequestDto"
                                        << QByteArray(R"({"deviceId":"D1","roundCode":["A"],"encoding":2})")
                                        << "device= codes=[A] encoding=0";
        QTest::newRow("unload reply") << "UploadRoundResponseDto"
                                      << QByteArray(
                                             R"({"deviceId":"D1","quarn":"lines","roundCode":["A"],"rounds":["B"]})")
                                      << "device= quarn=lines codes=[A]";
        QTest::newRow("unload reply without quarn")
            << "UploadRoundResponseDto" << QByteArray("{}") << "device= quarn= codes=[]";
        QTest::newRow("unload reply, quarn of the wrong type")
            << "UploadRoundResponseDto" << QByteArray(R"({"quarn":12,"roundCode":"A"})") << "device= quarn= codes=[]";
        // Non-string elements keep their place as empty codes, so four elements give four codes.
        QTest::newRow("code list with a non-string")
            << "RemoveRoundDto" << QByteArray(R"({"roundCode":["A",3,null,"B"]})") << "device= codes=[A,,,B]";
        QTest::newRow("list request") << "ListRoundRequestDto" << QByteArray(R"({"deviceId":"D7"})") << "device=D7";
        // Rounds keep the hub's order, not sorted by code. A missing name is empty, a missing
        // update is 0, and a string element still counts as a round with every field empty.
        QTest::newRow("round list: order, missing name, odd elements")
            << "ListRoundResponseDto"
            << QByteArray(R"({"deviceId":"D1","rounds":[{"roundCode":"B","roundName":"Bee","update":1700000000},)"
                          R"({"roundCode":"A","update":5},"text",{"roundCode":"C","roundName":"Cee","extra":1}]})")
            << "device=D1 rounds=[B/Bee/1700000000,A//5,//0,C/Cee/0]";
        QTest::newRow("round list without rounds")
            << "ListRoundResponseDto" << QByteArray(R"({"deviceId":"D1"})") << "device=D1 rounds=[]";
        QTest::newRow("round list, rounds not an array")
            << "ListRoundResponseDto" << QByteArray(R"({"rounds":{"roundCode":"A"}})") << "device= rounds=[]";
    }
    void rounds() { check(); }

    // The "update" of a listed round: a whole number within the signed 32-bit range, else 0.
    void roundUpdate_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QString kind = "ListRoundResponseDto";
        // Splices the raw JSON token in as the update of a single round, so values out of range or
        // of another type reach the reader unchanged.
        const auto row = [&](const char* name, const char* value, const char* update) {
            QTest::newRow(name) << kind << QByteArray(R"({"rounds":[{"roundCode":"A","update":)") + value + "}]}"
                                << QString("device= rounds=[A//%1]").arg(update);
        };
        // The bounds are 2147483647 and -2147483648, and one past either gives 0. 12.0 counts as
        // whole and gives 12, while 12.5 does not.
        row("whole", "1700000000", "1700000000");
        row("largest", "2147483647", "2147483647");
        row("above the range", "2147483648", "0");
        row("smallest", "-2147483648", "-2147483648");
        row("below the range", "-2147483649", "0");
        row("fraction", "12.5", "0");
        row("whole written with a fraction", "12.0", "12");
        row("string", "\"12\"", "0");
        row("null", "null", "0");
        row("boolean", "true", "0");
    }
    void roundUpdate() { check(); }

    // Device lists keep the hub's order and duplicates. A string element gives an empty serial and
    // status, and a numeric status reads as empty. Several readers take only some members, as the
    // expected texts show.
    void devices_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("device list in the hub's order, duplicates kept")
            << "ListDeviceResponseDto"
            << QByteArray(R"({"devices":[{"deviceId":"B2","status":"online"},{"deviceId":"A1"},)"
                          R"({"deviceId":"B2","status":"offline"}]})")
            << "devices=[B2/online,A1/,B2/offline]";
        QTest::newRow("device list with a string element")
            << "ListDeviceResponseDto" << QByteArray(R"({"devices":["A1",{"deviceId":"C3","status":7}]})")
            << "devices=[/,C3/]";
        QTest::newRow("device list missing") << "ListDeviceResponseDto" << QByteArray("{}") << "devices=[]";
        QTest::newRow("close") << "CloseDeviceDto" << QByteArray(R"({"deviceId":"D1"})") << "device=D1";
        QTest::newRow("close, device as number") << "CloseDeviceDto" << QByteArray(R"({"deviceId":5})") << "device=";
        QTest::newRow("light") << "DeviceLightDto" << QByteArray(R"({"deviceId":"D1","x":1})") << "device=D1";
        QTest::newRow("tag load: quarn only")
            << "DownloadTagRequestDto" << QByteArray(R"({"deviceId":"D1","quarn":"T","encoding":2})")
            << "device= quarn=T encoding=0";
        QTest::newRow("parameters request: deviceId only")
            << "UploadParametersRequestDto" << QByteArray(R"({"deviceId":"D1","encoding":2})")
            << "device=D1 encoding=0";
        QTest::newRow("parameters reply: quarn only")
            << "UploadParametersResponseDto" << QByteArray(R"({"deviceId":"D1","quarn":"P"})") << "device= quarn=P";
        QTest::newRow("parameters reply without quarn")
            << "UploadParametersResponseDto" << QByteArray("{}") << "device= quarn=";
        QTest::newRow("error word kept as received")
            << "ErrorDto" << QByteArray(R"({"deviceId":"D1","errorType":"RefusedByUser"})")
            << "device=D1 error=RefusedByUser";
        QTest::newRow("error without errorType")
            << "ErrorDto" << QByteArray(R"({"deviceId":"D1"})") << "device=D1 error=";
        // idClient and idSite are read only as whole numbers within 32 bits, so the string "7",
        // the fraction 4.2 and 3000000000 all give 0. The token stays empty on reading even when
        // present, while teslUcid is kept.
        QTest::newRow("list request: numbers, not strings")
            << "ListDeviceRequest" << QByteArray(R"({"idClient":42,"idSite":"7","teslUcid":"U","token":"T"})")
            << "client=42 site=0 ucid=U token=";
        QTest::newRow("list request: fraction and out of range")
            << "ListDeviceRequest" << QByteArray(R"({"idClient":4.2,"idSite":3000000000})")
            << "client=0 site=0 ucid= token=";
    }
    void devices() { check(); }

private:
    // Splices the row's content text raw into an envelope with type WORD. A row whose content is
    // not valid JSON would make the whole envelope unreadable.
    void check() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        SimpleCommand command;
        command.read(R"({"type":"WORD","content":)" + content + "}");
        QCOMPARE(readBack(kind, command), expected);
    }
};

// Builds each message class with known arguments and inspects the text toJson gives.
class MessageWritingTest : public QObject {
    Q_OBJECT

private slots:
    // Each row holds a writer closure, the type word it must write and the exact content expected.
    // Codes go under roundsCode, except in the unload reply, which writes them under rounds.
    void write_data() {
        QTest::addColumn<MessageWriter>("writer");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("content");
        // Each closure captures this list by value, so rows stay usable after write_data returns.
        const QList<QString> two{"R1", "R2"};
        QTest::newRow("load request")
            << MessageWriter(
                   [two] { return DownloadRoundRequestDto("DOWNLOADROUND", "D1", "0A\r\n", 2, two).toJson(); })
            << "DOWNLOADROUND"
            << QByteArray(R"({"deviceId":"D1","quarn":"0A\r\n","encoding":2,"roundsCode":["R1","R2"]})");
        QTest::newRow("load request, no codes")
            << MessageWriter([] { return DownloadRoundRequestDto("DOWNLOADROUND", "D1", "", 0, {}).toJson(); })
            << "DOWNLOADROUND" << QByteArray(R"({"deviceId":"D1","quarn":"","encoding":0,"roundsCode":[]})");
        QTest::newRow("load reply") << MessageWriter([two] {
            return DownloadRoundResponseDto("DOWNLOADROUNDRESPONSE", "D1", two).toJson();
        }) << "DOWNLOADROUNDRESPONSE"
                                    << QByteArray(R"({"deviceId":"D1","roundsCode":["R1","R2"]})");
        QTest::newRow("unload request") << MessageWriter([two] {
            return UploadRoundRequestDto("UPLOADROUND", "D1", two, 0).toJson();
        }) << "UPLOADROUND" << QByteArray(R"({"deviceId":"D1","roundsCode":["R1","R2"],"encoding":0})");
        QTest::newRow("unload reply: codes under rounds")
            << MessageWriter([two] { return UploadRoundResponseDto("UPLOADROUNDRESPONSE", "D1", "Q", two).toJson(); })
            << "UPLOADROUNDRESPONSE" << QByteArray(R"({"deviceId":"D1","quarn":"Q","rounds":["R1","R2"]})");
        QTest::newRow("remove") << MessageWriter([two] { return RemoveRoundDto("REMOVEROUND", "D1", two).toJson(); })
                                << "REMOVEROUND" << QByteArray(R"({"deviceId":"D1","roundsCode":["R1","R2"]})");
        QTest::newRow("round list request")
            << MessageWriter([] { return ListRoundRequestDto("LISTROUND", "D1").toJson(); }) << "LISTROUND"
            << QByteArray(R"({"deviceId":"D1"})");
        QTest::newRow("close") << MessageWriter([] { return CloseDeviceDto("CLOSEDEVICE", "D1").toJson(); })
                               << "CLOSEDEVICE" << QByteArray(R"({"deviceId":"D1"})");
        QTest::newRow("light") << MessageWriter([] { return DeviceLightDto("PING", "D1").toJson(); }) << "PING"
                               << QByteArray(R"({"deviceId":"D1"})");
        QTest::newRow("tag load") << MessageWriter([] {
            return DownloadTagRequestDto("DOWNLOADAMRKEY", "D1", "K", 2).toJson();
        }) << "DOWNLOADAMRKEY" << QByteArray(R"({"deviceId":"D1","quarn":"K","encoding":2})");
        QTest::newRow("parameters request")
            << MessageWriter([] { return UploadParametersRequestDto("UPLOADPARAMETERS", "D1", 2).toJson(); })
            << "UPLOADPARAMETERS" << QByteArray(R"({"deviceId":"D1","encoding":2})");
        QTest::newRow("parameters reply")
            << MessageWriter([] { return UploadParametersResponseDto("UPLOADPARAMETERSRESPONSE", "D1", "P").toJson(); })
            << "UPLOADPARAMETERSRESPONSE" << QByteArray(R"({"deviceId":"D1","quarn":"P"})");
        QTest::newRow("list request: numbers on the wire")
            << MessageWriter([] {
                   // Arguments map in order to idClient, idSite, teslUcid, token, localDevices,
                   // launchCom, teslVersion and selectedDevices, as the expected content shows.
                   return ListDeviceRequest("LISTDEVICE", 42, 7, "AB CD", "1700000000000", {"L1", "L2"}, true, "1.0.0",
                                            {"S1"})
                       .toJson();
               })
            << "LISTDEVICE"
            << QByteArray(
                   R"({"idClient":42,"idSite":7,"teslUcid":"AB CD","token":"1700000000000",)"
                   R"("localDevices":["L1","L2"],"launchCom":true,"teslVersion":"1.0.0","selectedDevices":["S1"]})");
        // Zero numbers, empty strings and empty lists are all still written, so the content keeps
        // all eight members.
        QTest::newRow("call request: empty lists still written")
            << MessageWriter([] { return ListDeviceRequest("LISTDEVICE", 0, 0, "U", "T", {}, false, "", {}).toJson(); })
            << "LISTDEVICE"
            << QByteArray(R"({"idClient":0,"idSite":0,"teslUcid":"U","token":"T","localDevices":[],)"
                          R"("launchCom":false,"teslVersion":"","selectedDevices":[]})");
    }
    // The layout check needs content to open with a quoted key on the next line, so every row
    // writes a non-empty content. The keys must then be exactly content and type, and the content
    // must equal the row's object.
    void write() {
        QFETCH(MessageWriter, writer);
        QFETCH(QString, type);
        QFETCH(QByteArray, content);
        const QByteArray json = writer();
        // Indented: one member per line, four blanks a level.
        QVERIFY2(json.contains("\n    \"content\": {\n        \""), json.constData());
        const QJsonObject written = QJsonDocument::fromJson(json).object();
        QCOMPARE(written.keys(), QStringList({"content", "type"}));
        QCOMPARE(written.value("type").toString(), type);
        QCOMPARE(written.value("content").toObject(), QJsonDocument::fromJson(content).object());
    }

    // Writing must not alter the object, so a second call gives identical bytes.
    void writingTwiceGivesTheSameText() {
        RemoveRoundDto dto("REMOVEROUND", "D1", {"A", "B"});
        const QByteArray first = dto.toJson();
        QCOMPARE(dto.toJson(), first);
    }

    // Codes written under roundsCode are read from roundCode, so they do not come back. The reader
    // also leaves deviceId empty, and only the type survives the round trip.
    void removeWrittenThenReadComesBackWithoutCodesOrDevice() {
        RemoveRoundDto sent("REMOVEROUND", "D1", {"A", "B"});
        SimpleCommand command;
        command.read(sent.toJson());
        const RemoveRoundDto back(command);
        QVERIFY(back.roundCodeList().isEmpty());
        QVERIFY(back.deviceId().isEmpty());
        QCOMPARE(back.type(), QString("REMOVEROUND"));
    }

    // Two requests built from the same arguments, apart from launchCom and selectedDevices, must
    // differ in each of those two members. Once both are removed, the rest must be equal.
    void callAndListRequestsDifferOnlyInLaunchAndChoice() {
        QJsonObject list =
            QJsonDocument::fromJson(ListDeviceRequest("LISTDEVICE", 1, 2, "U", "T", {"L"}, true, "v", {"S"}).toJson())
                .object()
                .value("content")
                .toObject();
        QJsonObject call =
            QJsonDocument::fromJson(ListDeviceRequest("LISTDEVICE", 1, 2, "U", "T", {"L"}, false, "v", {}).toJson())
                .object()
                .value("content")
                .toObject();
        for (const char* key : {"launchCom", "selectedDevices"}) {
            QVERIFY(list.value(key) != call.value(key));
            list.remove(key);
            call.remove(key);
        }
        QCOMPARE(list, call);
    }
};

TS_TEST(SimpleCommandTest)
TS_TEST(MessageReadingTest)
TS_TEST(MessageWritingTest)
#include "tst_messages.moc"
