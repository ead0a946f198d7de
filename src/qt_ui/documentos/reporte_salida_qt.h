#pragma once
// The one window every report leaves through: the preview, printing on a registered printer, the
// one-page PDF, mailing it through the clinic's account and handing it to the messenger's chat; and
// what every report's letterhead and file name need (business name, logo, time stamp). It knows no
// screen, so every screen can use it.
#include "documents/correo.h"
#include "documents/impresora.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "store/fila.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Database;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class TrabajoEnSegundoPlano;

namespace reporte_salida_qt {

inline const QString VERDE_WHATSAPP = QStringLiteral("#25D366");
inline const QString FILTRO_PDF = QStringLiteral("PDF (*.pdf)");
// The messenger's public click-to-chat service.
inline const QString HOST_WHATSAPP = QStringLiteral("https://wa.me");

void mostrar_reporte(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido,
                     bool mostrar_acciones = true);

// The PDF of the image: when it fits one letter sheet, one page of the image's size in points (72 dpi,
// no margins, the image stored lossless at full resolution); when taller, the letter sheets it needs,
// head repeated and "Página N de M" at the foot. Throws std::runtime_error with the Spanish sentence
// for a report of too many sheets.
QByteArray pdf_de(const QImage& imagen);
// Asks where (starting in the reports folder with the suggested name) and writes the PDF there;
// the path written, or nothing when cancelled or when writing failed (the failure already shown).
std::optional<QString> guardar_pdf(const QImage& imagen, QWidget* padre, const QString& nombre_sugerido);

// Local time as "yyyyMMdd_HHmm", for suggested file names.
QString sello_de_tiempo();
QString nombre_negocio(Database& db);
std::optional<QString> logo_del_reporte(Database& db);

// Replaceable in tests: where the save dialog's answer comes from, how an address is opened in the
// browser (true when it was), how an image is printed.
using ElegirRuta = std::function<std::optional<QString>(QWidget* padre, const QString& titulo,
                                                        const QString& sugerido, const QString& filtro)>;
ElegirRuta& elegir_ruta_pdf();
using AbrirDireccion = std::function<bool(const QUrl&)>;
AbrirDireccion& abrir_direccion();
using Imprimir = std::function<impresora::ResultadoImpresion(const QImage&, const QString&)>;
Imprimir& imprimir();

// The click-to-chat address for a number reduced to digits and a message.
QUrl direccion_whatsapp(const QString& digitos, const QString& mensaje);

}  // namespace reporte_salida_qt

class DialogoReporte : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoReporte(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido,
                   bool mostrar_acciones = true);

    // Prints on the named printer (the system's default when empty), off the GUI thread, and shows the result.
    void enviar_a_imprimir(const QString& nombre_impresora);
    QByteArray bytes_pdf() const;
    const QString& nombre_sugerido() const { return nombre_sugerido_; }

    QPushButton* boton_imprimir = nullptr;
    QPushButton* boton_pdf = nullptr;
    QPushButton* boton_correo = nullptr;
    QPushButton* boton_whatsapp = nullptr;
    QPushButton* boton_cerrar = nullptr;
    QScrollArea* desplazable = nullptr;

protected:
    void reject() override;

private:
    void imprimir_reporte();
    void exportar_pdf();
    void enviar_por_correo();
    void enviar_por_whatsapp();
    void ocupar(bool ocupado);

    Database& db_;
    QImage imagen_;
    QString nombre_sugerido_;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
};

class DialogoElegirImpresora : public QDialog {
    Q_OBJECT
public:
    // `impresoras`: registered printers with alias, nombre_sistema and predeterminada, in the order shown.
    DialogoElegirImpresora(QWidget* padre, const Filas& impresoras);
    std::optional<QString> elegida() const { return elegida_; }

    QComboBox* lista = nullptr;
    QPushButton* boton_imprimir = nullptr;
    QPushButton* boton_cancelar = nullptr;

private:
    std::optional<QString> elegida_;
};

class DialogoEnviarCorreo : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoEnviarCorreo(QWidget* padre, Database& db, const QByteArray& datos_pdf, const QString& nombre_sugerido);

    // The stored account ready to use, its password unprotected; nothing after showing why.
    std::optional<correo::ConfigCorreo> config_de_correo();
    bool enviado() const { return enviado_; }

    QLineEdit* destinatario = nullptr;
    QPushButton* boton_usar_correo_farmacia = nullptr;  // only when the business has an address
    QLineEdit* asunto = nullptr;
    QPlainTextEdit* mensaje = nullptr;
    QPushButton* boton_enviar = nullptr;
    QPushButton* boton_cancelar = nullptr;

protected:
    void reject() override;

private:
    void enviar();

    Database& db_;
    QByteArray datos_pdf_;
    QString nombre_sugerido_;
    bool enviado_ = false;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
};

class DialogoEnviarWhatsapp : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoEnviarWhatsapp(QWidget* padre, Database& db, const QImage& imagen, const QString& nombre_sugerido);
    bool abierto() const { return abierto_; }

    QLineEdit* numero = nullptr;
    QPlainTextEdit* mensaje = nullptr;
    QPushButton* boton_guardar_y_abrir = nullptr;
    QPushButton* boton_cancelar = nullptr;

private:
    void guardar_y_abrir();

    Database& db_;
    QImage imagen_;
    QString nombre_sugerido_;
    bool abierto_ = false;
};
