/*
 * Looks up the published version in the background and offers a button that announces it. Timers
 * call buscar(), a detached thread runs the query, and the answer returns as a queued call to
 * recibir() on the checker's own thread. A request number under a mutex decides which answer still
 * counts. A failure arms the retry timer; a newer version goes out through the signal, with the
 * kind of map the button's mostrar() reads.
 */
#include "qt_ui/principal/actualizacion_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "services/version.h"

#include <QDesktopServices>
#include <QUrl>

BuscadorDeActualizaciones::BuscadorDeActualizaciones(QObject* padre, Consulta consultar,
                                                     std::optional<QString> instalada)
    : QObject(padre),
      consultar_(std::move(consultar)),
      instalada_(instalada.value_or(version::VERSION)),
      enlace_(std::make_shared<Enlace>()) {
    if (!consultar_) {
        // No catalogue address in this build: nothing is ever checked.
        sin_catalogo_ = version::URL_CATALOGO.isEmpty();
        consultar_ = [] { return version::consultar_ultima_version(); };
    }
    enlace_->destino = this;
    primera_.setSingleShot(true);
    reintento_.setSingleShot(true);
    for (QTimer* t : {&primera_, &periodica_, &reintento_})
        connect(t, &QTimer::timeout, this, dialogos_qt::protegido(nullptr, [this] { buscar(); }));
}

// The worker posts its answer under this same lock, so it either does so before this point or
// finds a null target. Qt discards a call still queued for a destroyed object.
BuscadorDeActualizaciones::~BuscadorDeActualizaciones() {
    std::lock_guard<std::mutex> g(enlace_->candado);
    enlace_->destino = nullptr;
}

void BuscadorDeActualizaciones::iniciar(int primera_ms, int cada_ms) {
    if (sin_catalogo_) return;
    primera_.start(primera_ms);
    periodica_.start(cada_ms);
}

void BuscadorDeActualizaciones::detener() {
    primera_.stop();
    periodica_.stop();
    reintento_.stop();
    std::lock_guard<std::mutex> g(enlace_->candado);
    // A running query cannot be cut short, so its number is made stale: with request 4 under way
    // the counter moves to 5, and recibir() drops answer 4.
    ++enlace_->solicitud;
}

std::thread::id BuscadorDeActualizaciones::buscar() {
    quint64 numero = 0;
    {
        std::lock_guard<std::mutex> g(enlace_->candado);
        numero = ++enlace_->solicitud;
    }
    // Copies the link and the query instead of capturing `this`, since the thread may outlive the
    // checker. An exception escaping the thread would end the program, hence the catches.
    std::thread trabajador([enlace = enlace_, consultar = consultar_, numero] {
        ResultadoServicio r;
        try {
            r = consultar();
        } catch (const std::exception& e) {
            r = ResultadoServicio::fallo(QString::fromUtf8(e.what()));
        } catch (...) {
            r = ResultadoServicio::fallo(QStringLiteral("Error desconocido al buscar la versión."));
        }
        std::lock_guard<std::mutex> g(enlace->candado);
        if (BuscadorDeActualizaciones* destino = enlace->destino)
            QMetaObject::invokeMethod(destino, [destino, numero, r] { destino->recibir(numero, r); },
                                      Qt::QueuedConnection);
    });
    const auto id = trabajador.get_id();
    trabajador.detach();
    return id;
}

// The lock ends before the signal is emitted: a directly connected slot that calls buscar() or
// detener() takes the same non-recursive mutex.
void BuscadorDeActualizaciones::recibir(quint64 numero, const ResultadoServicio& r) {
    {
        std::lock_guard<std::mutex> g(enlace_->candado);
        if (numero != enlace_->solicitud) return;
    }
    if (!r.exito) {
        reintento_.start(reintento_ms);
        return;
    }
    reintento_.stop();
    const QString publicada = r.datos.value(QStringLiteral("version")).toString();
    if (!version::hay_version_nueva(instalada_, publicada)) return;
    // Repeated checks find the same version; it is announced once, and a different newer one
    // again.
    if (avisada && *avisada == publicada) return;
    avisada = publicada;
    emit nueva(r.datos);
}

BotonActualizacion::BotonActualizacion(QWidget* padre, Abridor abrir_pagina)
    : QPushButton(actualizacion_qt::TEXTO, padre), url(version::PAGINA_DEL_SISTEMA), abrir_(std::move(abrir_pagina)) {
    if (!abrir_) abrir_ = [](const QString& u) { QDesktopServices::openUrl(QUrl(u)); };
    setObjectName(QStringLiteral("actualizacion"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(estilos_qt::estilo_boton(actualizacion_qt::ACTUALIZAR, actualizacion_qt::ACTUALIZAR_TEXTO,
                                           actualizacion_qt::ACTUALIZAR_CLARO, actualizacion_qt::ACTUALIZAR));
    hide();
    connect(this, &QPushButton::clicked, this, dialogos_qt::protegido(this, [this] { abrir_(url); }));
}

void BotonActualizacion::mostrar(const QVariantMap& datos) {
    publicada = datos.value(QStringLiteral("version")).toString();
    QString peso;
    const QVariant mb = datos.value(QStringLiteral("peso_mb"));
    bool numero = false;
    const double valor = mb.toString().toDouble(&numero);
    // The size is left out when missing, empty or zero. "12.5" gives " (12.5 MB)", and text that
    // is not a number is kept as it came.
    if (!mb.isNull() && !mb.toString().isEmpty() && !(numero && valor == 0.0))
        peso = QStringLiteral(" (%1 MB)").arg(mb.toString());
    // The catalogue's text is outside input: shown as it came, never as rich text.
    setToolTip(estilos_qt::tooltip_plano(
        QStringLiteral("Ya salió la versión %1%2. Tienes la %3.\nClic para ir a la página del sistema y ver lo que trae.")
            .arg(*publicada, peso, version::VERSION)));
    show();
}
