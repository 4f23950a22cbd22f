/*
 * Collects a driver's fields one parameter at a time, writes them out as XML, and converts between
 * environment names and database numbers. setParam() fills the fields that toXml() reads. Both
 * conversions share one table and fall back to entry 1, so an unknown name comes back as "Windows
 * NT x86".
 */
#include "device/driver.h"

#include "device/xmlfragment.h"

#include <array>

namespace {

// The position is the database's number, so reordering or inserting entries would change the
// meaning of stored numbers.
const std::array<const char *, 7> environments = {
    "Windows 4.0",        "Windows NT x86",     "Windows NT R4000", "Windows NT Alpha_AXP",
    "Windows NT PowerPC", "Windows IA64",       "Windows x64",
};

// Every environment name starts with these eight characters; only the rest is compared.
constexpr int commonPrefixLength = 8;

} // namespace

void Driver::setParam(const QString &param, const QString &value)
{
    // Files accumulate while other fields are overwritten, so reusing an object without clear()
    // keeps the previous driver's files.
    if (param == QLatin1String("file"))
        files.append(value);
    else if (param == QLatin1String("name"))
        name = value;
    else if (param == QLatin1String("version"))
        version = value;
    else if (param == QLatin1String("environment"))
        environment = value;
    else if (param == QLatin1String("data"))
        data = value;
    else if (param == QLatin1String("init"))
        init = value;
}

void Driver::clear()
{
    files.clear();
    name.clear();
    version.clear();
    // Left empty, not reset to the default; environmentNumber() then gives 1.
    environment.clear();
    data.clear();
    init.clear();
}

QByteArray Driver::toXml() const
{
    using XmlFragment::appendParam;
    using XmlFragment::latin1;
    QByteArray xml;
    xml.reserve(512 + data.size() + init.size() + 32 * files.size());
    xml += "<driver>";
    appendParam(xml, "name", latin1(name));
    xml += '\n';
    appendParam(xml, "version", latin1(version));
    xml += '\n';
    appendParam(xml, "environment", latin1(environment));
    xml += '\n';
    xml += "<files>\n";
    for (const QString &file : files) {
        // Empty names stay in the list but get no element.
        if (file.isEmpty())
            continue;
        xml += "<file>";
        xml += latin1(file);
        xml += "</file>\n";
    }
    xml += "</files>\n";
    xml += "\n<smb>\n<data>";
    xml += latin1(data);
    xml += "</data>\n<init>";
    xml += latin1(init);
    xml += "</init>\n</smb>\n";
    xml += "</driver>\n";
    return xml;
}

int Driver::environmentNumber(const QString &environment)
{
    if (environment.size() < 10)
        return 1;
    // "Windows x64" leaves "x64", which matches entry 6.
    const QStringView tail = QStringView(environment).mid(commonPrefixLength);
    for (int number = 0; number < int(environments.size()); ++number) {
        if (tail == QLatin1String(environments[number] + commonPrefixLength))
            return number;
    }
    return 1;
}

QString Driver::environmentName(int number)
{
    if (number < 0 || number >= int(environments.size()))
        number = 1;
    return QString::fromLatin1(environments[number]);
}
