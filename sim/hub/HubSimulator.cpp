/*
 * Simulates the synchro hub over MQTT. start opens a libmosquitto session whose own thread runs
 * the callbacks; these subscribe on each connection and queue every incoming message into the
 * simulator's thread. There handle records the request and applies the delay and silence knobs,
 * reply takes answerFor's answer and bends it by the other knobs, and send deflates it before
 * publishing. answerFor reads and changes the per-handheld model in m_devices, which is therefore
 * touched only from the owning thread.
 */
#include "hub/HubSimulator.h"

#include <mosquitto.h>
#include <zlib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>

#include <mutex>

namespace {
// Each + matches one topic level, the client and the machine; handle reads them back as the second
// and fourth parts of the split topic.
constexpr const char* kRequestTopic = "tesl/+/hubtesl/+";

QJsonObject envelope(const QString& type, const QJsonObject& content) {
    return QJsonObject{{"type", type}, {"content", content}};
}

QStringList texts(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

// No code, or one empty code, stands for every round.
bool meansAllRounds(const QStringList& codes) {
    // The word ALL_ROUNDS also means every round wherever it sits in the list, so a list of R0001
    // and ALL_ROUNDS still asks for all.
    return codes.isEmpty() || (codes.size() == 1 && codes.first().isEmpty()) || codes.contains("ALL_ROUNDS");
}

// A line file of several rounds, cut at each round header (type '0'; its code
// in columns 2-9). Lines keep their own ends, so the pieces join back to the text.
QList<HubSimulator::Round> splitRounds(const QString& quarn) {
    QList<HubSimulator::Round> rounds;
    int start = 0;
    while (start < quarn.size()) {
        int end = quarn.indexOf('\n', start);
        // A last line without a newline runs to the end of the text, so nothing is dropped and the
        // loop ends.
        end = end < 0 ? quarn.size() : end + 1;
        const QString line = quarn.mid(start, end - start);
        // Lines before the first header open a round with an empty code so they stay in the text;
        // a header 0R0001   Centre ville gives code R0001 and takes the name from columns 10 to
        // 29.
        if (line.startsWith('0') || rounds.isEmpty()) {
            const QString code = line.startsWith('0') ? line.mid(1, 8).trimmed() : QString();
            rounds << HubSimulator::Round{code, line.mid(9, 20).trimmed(), 0, QString()};
        }
        rounds.last().quarn += line;
        start = end;
    }
    return rounds;
}
} // namespace

HubSimulator::HubSimulator(QObject* parent) : QObject(parent) {
    static std::once_flag once;
    // libmosquitto's global set-up runs once per process however many simulators are made, and
    // call_once holds across threads.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

HubSimulator::~HubSimulator() {
    // Stopping first ends the library thread that holds this object as its user data.
    stop();
}

bool HubSimulator::start(const Connection& connection, QString* error) {
    // A second start drops the previous session first; the new one has no client id, a clean
    // session, and this object as user data for the callbacks.
    stop();
    m_session = mosquitto_new(nullptr, true, this);
    // Records the library's text for the failing step and tears down whatever part of the session
    // exists.
    auto fail = [&](const QString& what, int result) {
        if (error)
            *error = what + ": " + QString::fromUtf8(mosquitto_strerror(result));
        stop();
        return false;
    };
    if (!m_session)
        return fail("mosquitto_new", MOSQ_ERR_NOMEM);
    mosquitto_connect_callback_set(m_session, &HubSimulator::onConnect);
    mosquitto_message_callback_set(m_session, &HubSimulator::onMessage);
    // Reconnects every second, with no growing back-off.
    mosquitto_reconnect_delay_set(m_session, 1, 1, false);
    mosquitto_int_option(m_session, MOSQ_OPT_TCP_NODELAY, 1);
    int result = mosquitto_tls_set(m_session, connection.caFile.toUtf8().constData(), nullptr,
                                   connection.certificateFile.toUtf8().constData(),
                                   connection.keyFile.toUtf8().constData(), nullptr);
    if (result != MOSQ_ERR_SUCCESS)
        return fail("TLS files", result);
    result =
        mosquitto_username_pw_set(m_session, connection.user.toUtf8().constData(), connection.password.constData());
    if (result != MOSQ_ERR_SUCCESS)
        return fail("login", result);
    result = mosquitto_connect(m_session, connection.host.toUtf8().constData(), connection.port, 15);
    if (result != MOSQ_ERR_SUCCESS)
        return fail("connect", result);
    // The library's network thread starts only once connected; from here the callbacks run on it.
    result = mosquitto_loop_start(m_session);
    if (result != MOSQ_ERR_SUCCESS)
        return fail("loop", result);
    return true;
}

void HubSimulator::stop() {
    if (!m_session)
        return;
    // Disconnecting first lets the loop thread end, since loop_stop without force waits for that
    // thread; only then is the session destroyed.
    mosquitto_disconnect(m_session);
    mosquitto_loop_stop(m_session, false);
    mosquitto_destroy(m_session);
    m_session = nullptr;
    m_ready = false;
}

void HubSimulator::onConnect(mosquitto* session, void* self, int result) {
    // A refused connection neither subscribes nor signals ready.
    if (result != 0)
        return;
    // Every (re)connection subscribes again: the session is clean.
    mosquitto_subscribe(session, nullptr, kRequestTopic, 2);
    auto* hub = static_cast<HubSimulator*>(self);
    // The flag and the ready signal are set in the simulator's thread, not the library's.
    QMetaObject::invokeMethod(
        hub,
        [hub] {
            hub->m_ready = true;
            emit hub->ready();
        },
        Qt::QueuedConnection);
}

void HubSimulator::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* hub = static_cast<HubSimulator*>(self);
    // Topic and payload are copied into Qt values before queuing, because the library frees the
    // message once this callback returns.
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    QMetaObject::invokeMethod(
        hub, [hub, topic, payload] { hub->handle(topic, payload); }, Qt::QueuedConnection);
}

HubSimulator::Device* HubSimulator::device(const QString& serial) {
    for (Device& device : m_devices) {
        if (device.serial == serial)
            return &device;
    }
    // A script may name a handheld by the last 8 characters of its serial.
    for (Device& device : m_devices) {
        // Only an 8-character name is tried this way: a device ABCD12345678 is found by 12345678
        // or its lower-case form.
        if (serial.size() == 8 && device.serial.right(8).compare(serial, Qt::CaseInsensitive) == 0)
            return &device;
    }
    // The pointer is into m_devices and stays usable only while that list is unchanged.
    return nullptr;
}

void HubSimulator::handle(const QString& topic, const QByteArray& payload) {
    // tesl/<client>/hubtesl/<machine>
    const QStringList parts = topic.split('/');
    Request request;
    request.topic = topic;
    request.client = parts.value(1);
    request.machine = parts.value(3);
    request.payload = payload;
    // A payload that is no JSON object gives an empty type and content; it is still recorded and
    // answered.
    const QJsonObject object = QJsonDocument::fromJson(payload).object();
    request.type = object.value("type").toString();
    request.content = object.value("content").toObject();
    // Recorded before any knob, so even a silenced request shows in requests().
    m_requests << request;
    emit requestReceived(request.type);
    const bool faulty = m_faults.onlyFor.isEmpty() || m_faults.onlyFor == request.type;
    if (m_faults.silent && faulty)
        return;
    // The request is captured by value and the timer is tied to this object, so the delayed answer
    // is dropped if the simulator is destroyed first.
    if (m_faults.delayMs > 0 && faulty)
        QTimer::singleShot(m_faults.delayMs, this, [this, request] { reply(request); });
    else
        reply(request);
}

void HubSimulator::reply(const Request& request) {
    const bool faulty = m_faults.onlyFor.isEmpty() || m_faults.onlyFor == request.type;
    Request asked = request;
    // Only requests naming a handheld are rewritten, so LISTDEVICE is answered as usual while the
    // others get the other handheld's data and id.
    if (faulty && !m_faults.answerAs.isEmpty() && request.content.contains("deviceId"))
        asked.content["deviceId"] = m_faults.answerAs;
    QJsonObject answer = answerFor(asked);
    // Requests outside onlyFor go out once and correctly, with send's corrupt and truncate knobs
    // off.
    if (!faulty) {
        send(QStringLiteral("hubtesl/%1/tesl/%2").arg(request.client, request.machine), answer, false);
        return;
    }
    if (m_faults.dropQuarn) {
        QJsonObject content = answer.value("content").toObject();
        content.remove("quarn");
        answer["content"] = content;
    }
    // The error replaces the whole answer, so it wins over dropQuarn; otherWord below still
    // renames its type.
    if (!m_faults.errorType.isEmpty()) {
        // The handheld the error is about, named as the hub knows it.
        const QString named = asked.content.value("deviceId").toString();
        // Maps an 8-character short name to the full serial; an unknown name is sent back
        // unchanged.
        const Device* about = device(named);
        answer = envelope("ERROR", {{"deviceId", about ? about->serial : named}, {"errorType", m_faults.errorType}});
    }
    if (!m_faults.otherWord.isEmpty())
        answer["type"] = m_faults.otherWord;
    const QString topic = QStringLiteral("hubtesl/%1/tesl/%2").arg(request.client, request.machine);
    for (int copy = 0; copy < (m_faults.duplicate ? 2 : 1); ++copy)
        send(topic, answer);
}

void HubSimulator::send(const QString& topic, const QJsonObject& message, bool faulty) {
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray payload =
        m_faults.corrupt && faulty ? QByteArray("\x01\x02 not a deflate stream", 23) : compress(text, m_framing);
    // truncateTo 0 publishes an empty payload; a limit at or past the size leaves the bytes as
    // they are.
    if (faulty && m_faults.truncateTo >= 0)
        payload.truncate(m_faults.truncateTo);
    publishRaw(topic, payload);
}

void HubSimulator::sendUnsolicited(const QString& client, const QString& machine, const QString& type,
                                   const QJsonObject& content) {
    send(QStringLiteral("hubtesl/%1/tesl/%2").arg(client, machine), envelope(type, content));
}

void HubSimulator::publishRaw(const QString& topic, const QByteArray& payload) {
    // Does nothing before start or after stop; messages go with QoS 2 and are not retained.
    if (m_session)
        mosquitto_publish(m_session, nullptr, topic.toUtf8().constData(), payload.size(), payload.constData(), 2,
                          false);
}

QByteArray HubSimulator::compress(const QByteArray& text, Framing framing) {
    z_stream stream{};
    // 15 window bits: zlib frame; 15 + 16: gzip frame.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, framing == Framing::Gzip ? 31 : 15, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // deflateBound plus a margin leaves room for the whole stream, so one deflate call with
    // Z_FINISH is expected to reach Z_STREAM_END; any other outcome returns an empty array.
    QByteArray output(static_cast<int>(deflateBound(&stream, text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.truncate(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? output : QByteArray();
}

QJsonObject HubSimulator::answerFor(const Request& request) {
    const QString type = request.type;
    // LISTDEVICE needs no deviceId and lists every device whatever its status, filtered by exact
    // serial when a selection is given.
    if (type == "LISTDEVICE") {
        QJsonArray list;
        // A list after the user's choice names only the chosen handhelds.
        const QStringList chosen = texts(request.content.value("selectedDevices"));
        for (const Device& device : std::as_const(m_devices))
            if (chosen.isEmpty() || chosen.contains(device.serial))
                list.append(QJsonObject{{"deviceId", device.serial}, {"status", device.status}});
        return envelope("LISTDEVICERESPONSE", {{"devices", list}});
    }

    const QString asked = request.content.value("deviceId").toString();
    Device* target = device(asked);
    // A device with status offline gets DEVICEDISCONNECTED, echoing the id as asked; this check
    // comes before the command word, so an unknown word for such a handheld gets it too.
    if (!target || target->status != "online")
        return envelope("ERROR", {{"deviceId", asked}, {"errorType", "DEVICEDISCONNECTED"}});
    // The hub names a handheld by its own id, whatever form the request used.
    const QString deviceId = target->serial;
    QList<Round>& held = target->rounds;

    if (type == "LISTROUND") {
        QJsonArray rounds;
        for (const Round& round : std::as_const(held))
            rounds.append(QJsonObject{{"roundCode", round.code}, {"roundName", round.name}, {"update", round.update}});
        return envelope("LISTROUNDRESPONSE", {{"deviceId", deviceId}, {"rounds", rounds}});
    }
    if (type == "DOWNLOADROUND") {
        const QStringList codes = texts(request.content.value("roundsCode"));
        // The handheld loads the rounds of the file that were asked, and says which.
        QStringList loaded;
        // Each round taken replaces any held round of the same code and goes to the end with the
        // load time; if the file holds one code twice, the later copy is kept and loaded names the
        // code twice.
        for (Round round : splitRounds(request.content.value("quarn").toString())) {
            if (!meansAllRounds(codes) && !codes.contains(round.code))
                continue;
            const QString code = round.code;
            round.update = m_loadTime;
            held.erase(std::remove_if(held.begin(), held.end(), [&](const Round& r) { return r.code == code; }),
                       held.end());
            held << round;
            loaded << code;
        }
        return envelope("DOWNLOADROUNDRESPONSE",
                        {{"deviceId", deviceId}, {"roundsCode", QJsonArray::fromStringList(loaded)}});
    }
    if (type == "REMOVEROUND") {
        const QStringList codes = texts(request.content.value("roundsCode"));
        // A demo code asked removes every demo round, as on the handheld itself.
        const bool demo =
            std::any_of(codes.begin(), codes.end(), [](const QString& c) { return c.startsWith("DEMO#"); });
        // Codes not held are left out of the answer, so it names only what was removed.
        QStringList removed;
        for (const Round& round : std::as_const(held))
            if (meansAllRounds(codes) || codes.contains(round.code) || (demo && round.code.startsWith("DEMO#")))
                removed << round.code;
        held.erase(std::remove_if(held.begin(), held.end(), [&](const Round& r) { return removed.contains(r.code); }),
                   held.end());
        return envelope("REMOVEROUNDRESPONSE",
                        {{"deviceId", deviceId}, {"roundsCode", QJsonArray::fromStringList(removed)}});
    }
    if (type == "UPLOADROUND") {
        const QStringList codes = texts(request.content.value("roundsCode"));
        QString quarn;
        QStringList sent;
        // Line files are joined in the order the handheld holds them, not the order asked.
        for (const Round& round : std::as_const(held)) {
            if (meansAllRounds(codes) || codes.contains(round.code)) {
                quarn += round.quarn;
                sent << round.code;
            }
        }
        return envelope("UPLOADROUNDRESPONSE",
                        {{"deviceId", deviceId}, {"quarn", quarn}, {"rounds", QJsonArray::fromStringList(sent)}});
    }
    if (type == "CLOSEDEVICE")
        return envelope("CLOSEDEVICERESPONSE", {{"deviceId", deviceId}});
    // The parameters are stored here and answered by the shared branch below.
    if (type == "DOWNLOADPARAMETERS")
        target->parameters = request.content.value("quarn").toString();
    if (type == "DOWNLOADMARK" || type == "DOWNLOADMESSAGE" || type == "DOWNLOADPARAMETERS")
        return envelope(type + "RESPONSE", {{"deviceId", deviceId}});
    // This word is answered with the same type, without a RESPONSE suffix.
    if (type == "DOWNLOADAMRKEY")
        return envelope(type, {{"deviceId", deviceId}});
    if (type == "UPLOADPARAMETERS")
        return envelope("UPLOADPARAMETERSRESPONSE", {{"deviceId", deviceId}, {"quarn", target->parameters}});
    // Any other word, for an online handheld, gets UNKNOWNCOMMAND.
    return envelope("ERROR", {{"deviceId", deviceId}, {"errorType", "UNKNOWNCOMMAND"}});
}
