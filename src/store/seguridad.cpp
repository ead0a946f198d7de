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

QString descifrar_texto(const QString& texto_guardado) {
    if (texto_guardado.isEmpty()) return texto_guardado;
    // Strict Base64: only the standard alphabet with its exact trailing filler. Re-encoding must give
    // the same text back, which refuses blanks, accents, missing or extra "=" and stray bits.
    for (const QChar c : texto_guardado)
        if (c.unicode() > 0x7f) return texto_guardado;
    const QByteArray ascii = texto_guardado.toLatin1();
    if (ascii.size() % 4 != 0) return texto_guardado;
    const auto decodificado = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado || decodificado.decoded.toBase64(QByteArray::Base64Encoding) != ascii) return texto_guardado;

    const auto claro = plataforma::desproteger_para_usuario(
        std::string(decodificado.decoded.constData(), static_cast<std::size_t>(decodificado.decoded.size())));
    if (!claro) return texto_guardado;

    // A leading BOM belongs to the secret, so it is kept.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString texto = utf8(QByteArrayView(claro->data(), static_cast<qsizetype>(claro->size())));
    if (utf8.hasError()) return texto_guardado;
    return texto;
}

}  // namespace seguridad
