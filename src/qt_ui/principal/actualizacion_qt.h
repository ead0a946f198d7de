/*
 * Declares a checker driven by three timers and a button that stays hidden until it is given
 * something to announce. Neither refers to the other, so whoever creates both has to connect the
 * signal to mostrar(). The checker must live in a thread with an event loop, since its timers and
 * queued answers depend on one.
 */
#pragma once
// The background check for a newer published version and the top-bar button that announces it.
#include "services/resultado.h"

#include <QObject>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace actualizacion_qt {
inline const QString TEXTO = QStringLiteral("Nueva Actualización Disponible");
inline const QString ACTUALIZAR = QStringLiteral("#1ccfd4");
inline const QString ACTUALIZAR_TEXTO = QStringLiteral("#1f1f1c");
inline const QString ACTUALIZAR_CLARO = QStringLiteral("#7be6e9");
constexpr int PRIMERA_CONSULTA_MS = 5000;
// Six hours: 6 * 60 * 60 * 1000.
constexpr int ENTRE_CONSULTAS_MS = 21600000;
constexpr int REINTENTO_MS = 300000;
}  // namespace actualizacion_qt

class BuscadorDeActualizaciones : public QObject {
    Q_OBJECT
public:
    using Consulta = std::function<ResultadoServicio()>;

    // Without a query the real catalogue is asked; without a version the built-in one is compared.
    explicit BuscadorDeActualizaciones(QObject* padre = nullptr, Consulta consultar = nullptr,
                                       std::optional<QString> instalada = std::nullopt);
    ~BuscadorDeActualizaciones() override;

    void iniciar(int primera_ms = actualizacion_qt::PRIMERA_CONSULTA_MS,
                 int cada_ms = actualizacion_qt::ENTRE_CONSULTAS_MS);
    void detener();
    // Starts one check now on a detached worker thread.
    std::thread::id buscar();

    std::optional<QString> avisada;
    bool reintento_pendiente() const { return reintento_.isActive(); }
    int reintento_restante_ms() const { return reintento_.remainingTime(); }
    // Read at each failure, so a new value counts from the next one.
    int reintento_ms = actualizacion_qt::REINTENTO_MS;

signals:
    void nueva(const QVariantMap& datos);

private:
    // Shared with the workers, so an answer for a checker that no longer exists is dropped.
    struct Enlace {
        // Must be held to read or write the two fields below; workers read `destino` from their
        // own thread.
        std::mutex candado;
        BuscadorDeActualizaciones* destino = nullptr;
        quint64 solicitud = 0;
    };

    void recibir(quint64 numero, const ResultadoServicio& r);

    Consulta consultar_;
    QString instalada_;
    bool sin_catalogo_ = false;
    std::shared_ptr<Enlace> enlace_;
    QTimer primera_;
    QTimer periodica_;
    QTimer reintento_;
};

class BotonActualizacion : public QPushButton {
    Q_OBJECT
public:
    using Abridor = std::function<void(const QString&)>;
    explicit BotonActualizacion(QWidget* padre = nullptr, Abridor abrir_pagina = nullptr);

    // Fills the tooltip and brings the button up; it does not hide it again.
    void mostrar(const QVariantMap& datos);

    QString url;
    std::optional<QString> publicada;

private:
    Abridor abrir_;
};
