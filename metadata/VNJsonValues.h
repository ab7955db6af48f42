// JSON answers of the online services as tag values of KRMetadata.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <cmath>
#include <optional>

// A JSON value as setTag() takes it: a text as text, a whole number as an
// integer (ids and episode numbers stay exact), another number as a double,
// null as the null placeholder (the tag is removed unmarked), and an absent
// value, an array or an object as no value (the tag is removed).
inline QVariant tagValueOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Null: return QVariant::fromValue(nullptr);
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return qlonglong(d);
        return d;
    }
    default: return QVariant();
    }
}

// The whole number a JSON value holds (a number or decimal digits), or
// nothing.
inline std::optional<qint64> integerOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// The text of a JSON value: a text as it is, a whole number in decimal; a
// null text for anything else.
inline QString textOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (const std::optional<qint64> n = integerOf(value); n && value.isDouble())
        return QString::number(*n);
    return QString();
}

// The answer's top-level object, or nothing when it is not a JSON object.
inline std::optional<QJsonObject> jsonObjectOf(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}
