#pragma once
// The windows of the "&Ver" menu: tips and guidelines one card at a time, the about-us and
// compatibility pages, the contact window and the version window.
#include "documents/contenido_ver.h"
#include "documents/reporte.h"
#include "qt_ui/kit/pantallas_qt.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class Database;
class DialogoReporte;
class QLabel;
class QMovie;
class QPushButton;
class TrabajoEnSegundoPlano;

namespace ver_qt {

// The maker's contact addresses, set at build time; an empty one leaves its button out.
extern QString CORREO;
extern QString SITIO;
extern QString FACEBOOK;
inline const QString AZUL_FACEBOOK = QStringLiteral("#1877F2");
inline const QString ARCHIVO_VIDEO = QStringLiteral("contacto_video.gif");
constexpr int ANCHO_VIDEO = 260;
inline const QString ARCHIVO_LOGO = QStringLiteral("logo_brivanto.png");
constexpr int ANCHO_LOGO = 260;

// The module's button: pointing hand, at least 36 px high, white caption unless told otherwise.
QPushButton* boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                   const QString& color_texto = QStringLiteral("white"));

struct MedidasPantalla {
    int ancho = 1920;
    int alto = 1080;
    int escala = 100;  // percent
};
MedidasPantalla medidas_de_pantalla();

// What the diagnosis is made of; nothing where the system could not be asked.
struct MedidasEquipo {
    std::optional<int> build_windows;
    std::optional<double> ram_gb;
    std::optional<double> disco_libre_gb;
    MedidasPantalla pantalla;
};
reporte::Diagnostico diagnostico_de(const MedidasEquipo& m);
// This computer's diagnosis; the screen is measured unless all three screen values are given.
reporte::Diagnostico diagnostico_equipo(std::optional<int> ancho = std::nullopt, std::optional<int> alto = std::nullopt,
                                        std::optional<int> escala = std::nullopt);
QString veredicto_de(int puntaje);

void registrar(pantallas_qt::Registro& registro);

}  // namespace ver_qt

class DialogoPaginado : public QDialog {
    Q_OBJECT
public:
    DialogoPaginado(QWidget* padre, Database& db, const QString& titulo, const QString& emoji,
                    QList<contenido_ver::Tarjeta> tarjetas, const QString& etiqueta, const QString& texto_siguiente);

    void siguiente();
    void anterior();
    int posicion() const { return posicion_; }

    struct Ui {
        QLabel* tarjeta = nullptr;
        QPushButton* anterior = nullptr;
        QPushButton* siguiente = nullptr;
        QPushButton* cerrar = nullptr;
    } ui;

private:
    void dibujar();

    QString negocio_;
    QString titulo_;
    QList<contenido_ver::Tarjeta> tarjetas_;
    QString etiqueta_;
    int posicion_ = 0;
};

namespace ver_qt {
std::unique_ptr<DialogoPaginado> abrir_consejos(QWidget* padre, Database& db);
std::unique_ptr<DialogoPaginado> abrir_lineamientos(QWidget* padre, Database& db);
std::unique_ptr<DialogoReporte> abrir_nosotros(QWidget* padre, Database& db);
std::unique_ptr<DialogoReporte> abrir_compatibilidad(QWidget* padre, Database& db);
}  // namespace ver_qt

class DialogoContacto : public QDialog {
    Q_OBJECT
public:
    DialogoContacto(QWidget* padre, Database& db);

    void copiar_correo();
    // The animation, or nothing when the file is missing or cannot be played.
    QMovie* animacion() const { return animacion_; }

    struct Ui {
        QLabel* video = nullptr;
        QPushButton* sitio = nullptr;
        QPushButton* correo = nullptr;
        QLabel* aviso = nullptr;
        QPushButton* facebook = nullptr;
        QPushButton* cerrar = nullptr;
    } ui;

protected:
    void done(int resultado) override;  // every close goes through here: the animation stops

private:
    QMovie* animacion_ = nullptr;
};

class DialogoVersion : public QDialog {
    Q_OBJECT
public:
    // `url_catalogo`: nothing is the build's catalogue; an empty one asks nothing (a build without one).
    explicit DialogoVersion(QWidget* padre, bool buscar = true,
                            const std::optional<QString>& url_catalogo = std::nullopt);

    void buscar();
    void pintar_resultado(bool exito, const QVariantMap& datos);
    void descargar();
    std::optional<QString> url_descarga() const { return url_descarga_; }
    bool buscando() const;

    struct Ui {
        QLabel* logo = nullptr;
        QLabel* estado = nullptr;
        QPushButton* descargar = nullptr;
        QPushButton* buscar = nullptr;
        QPushButton* cerrar = nullptr;
    } ui;

private:
    QString url_catalogo_;
    std::optional<QString> url_descarga_;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
};
