#include "store/seguridad.h"

#include "plataforma/proteccion_datos.h"
#include "store/errores.h"

#include <QByteArray>
#include <QStringDecoder>

namespace seguridad {

QString cifrar_texto(const QString& texto) {
    if (texto.isEmpty()) return texto;
    const QByteArray utf8 = texto.toUtf8();
    std::string protegido;
    try {
        protegido = plataforma::proteger_para_usuario(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    } catch (const plataforma::ErrorProteccion& e) {
        throw ErrorOperacional(QString::fromUtf8(e.what()));
    }
    return QString::fromLatin1(
        QByteArray(protegido.data(), static_cast<qsizetype>(protegido.size())).toBase64(QByteArray::Base64Encoding));
}

const QString SECRETO_ILEGIBLE = QStringLiteral("no se pudo leer la contraseña guardada: escríbela de nuevo");

QString secreto_ilegible_al_inicio() { return SECRETO_ILEGIBLE.left(1).toUpper() + SECRETO_ILEGIBLE.mid(1); }

namespace {

struct Lectura {
    std::optional<QString> secreto;  // unprotected
    bool protegido = false;          // the value has the shape of protected text
};

Lectura leer(const QString& texto_guardado) {
    // Strict Base64: only the standard alphabet with its exact trailing filler. Re-encoding must give
    // the same text back, which refuses blanks, accents, missing or extra "=" and stray bits.
    for (const QChar c : texto_guardado)
        if (c.unicode() > 0x7f) return {};
    const QByteArray ascii = texto_guardado.toLatin1();
    if (ascii.size() % 4 != 0) return {};
    const auto decodificado = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado || decodificado.decoded.toBase64(QByteArray::Base64Encoding) != ascii) return {};

    const std::string bytes(decodificado.decoded.constData(), static_cast<std::size_t>(decodificado.decoded.size()));
    Lectura r;
    r.protegido = plataforma::parece_protegido(bytes);
    const auto claro = plataforma::desproteger_para_usuario(bytes);
    if (!claro) return r;

    // A leading BOM belongs to the secret, so it is kept.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString texto = utf8(QByteArrayView(claro->data(), static_cast<qsizetype>(claro->size())));
    if (!utf8.hasError()) r.secreto = texto;
    return r;
}

}  // namespace

QString descifrar_texto(const QString& texto_guardado) {
    if (texto_guardado.isEmpty()) return texto_guardado;
    return leer(texto_guardado).secreto.value_or(texto_guardado);
}

std::optional<QString> leer_secreto(const QString& texto_guardado) {
    if (texto_guardado.isEmpty()) return texto_guardado;
    const Lectura r = leer(texto_guardado);
    if (r.secreto) return r.secreto;
    if (r.protegido) return std::nullopt;
    return texto_guardado;  // stored in clear by an older version
}

}  // namespace seguridad
