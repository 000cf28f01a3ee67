#include "request.h"

#include <QTest>

// Reply bodies read as JSON: a repeated member keeps its first place and takes its later value,
// on the fast path and on the general one, however wide the object.
class TestJson : public QObject
{
    Q_OBJECT

    // Members k0..k<count-1> with their numbers as values, `tail` appended inside the object.
    static QByteArray wide(int count, const QByteArray &tail)
    {
        QByteArray text = "{";
        for (int i = 0; i < count; ++i)
            text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
        return text + tail + '}';
    }

private Q_SLOTS:
    void repeatedMembers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected"); // without repeated members

        QTest::newRow("later value, first place")
            << QByteArray(R"({"a":1,"b":2,"a":3})") << QByteArray(R"({"a":3,"b":2})");
        QTest::newRow("object replaced by a number")
            << QByteArray(R"({"a":{"x":1},"b":0,"a":5})") << QByteArray(R"({"a":5,"b":0})");
        QTest::newRow("number replaced by an object with its own repeats")
            << QByteArray(R"({"a":1,"b":[{"y":1,"y":[2]}],"a":{"x":1,"x":2}})")
            << QByteArray(R"({"a":{"x":2},"b":[{"y":[2]}]})");
        QTest::newRow("names that become equal once malformed UTF-8 is replaced")
            << QByteArray("{\"a\xff\":1,\"b\":2,\"a\xfe\":3}") << QByteArray("{\"a\xef\xbf\xbd\":3,\"b\":2}");
        // Repeats among the first members and far out, where names are looked up differently.
        QTest::newRow("wide object") << wide(5000, R"(,"k3":"three","k4990":null,"k3":[3],"k0":{})")
                                     << wide(5000, "")
                                            .replace("\"k0\":0,", "\"k0\":{},")
                                            .replace("\"k3\":3,", "\"k3\":[3],")
                                            .replace("\"k4990\":4990,", "\"k4990\":null,");
        QTest::newRow("repeat of the member where the lookup changes")
            << wide(16, R"(,"k15":"x")") << wide(16, "").replace("\"k15\":15", "\"k15\":\"x\"");
    }

    void repeatedMembers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        const Json want = Json::parse(expected.toStdString());

        const std::optional<Json> fast = Request::parseJson(body);
        QVERIFY(fast);
        QCOMPARE(QByteArray::fromStdString(fast->dump()), QByteArray::fromStdString(want.dump()));

        // An integer beyond 64 bits sends the whole reply to the general parser.
        const QByteArray big = "18446744073709551616";
        const std::optional<Json> general = Request::parseJson("{\"n\":" + big + ",\"v\":" + body + '}');
        QVERIFY(general);
        const Json wantGeneral = Json::parse("{\"n\":" + big.toStdString() + ",\"v\":" + want.dump() + '}');
        QVERIFY((*general)["n"].is_number_float());
        QCOMPARE(QByteArray::fromStdString(general->dump()), QByteArray::fromStdString(wantGeneral.dump()));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
