#pragma once
// Slow calls (an outside service) run on a worker thread; their answer comes back on the GUI thread
// through a queued call, and is dropped when the object that asked is gone by then.
#include <QMetaObject>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class TrabajoEnSegundoPlano : public QObject {
public:
    explicit TrabajoEnSegundoPlano(QObject* padre = nullptr) : QObject(padre), enlace_(std::make_shared<Enlace>()) {
        enlace_->destino = this;
    }
    ~TrabajoEnSegundoPlano() override {
        std::lock_guard<std::mutex> g(enlace_->candado);
        enlace_->destino = nullptr;
    }

    bool ocupado() const { return ocupado_; }

    // `trabajo` runs on a detached thread and must not touch widgets or the GUI's Database; `listo`
    // runs on this object's thread with the result. One job at a time: a second call while busy is refused.
    template <typename T>
    bool lanzar(std::function<T()> trabajo, std::function<void(T)> listo) {
        if (ocupado_) return false;
        ocupado_ = true;
        std::thread([enlace = enlace_, trabajo = std::move(trabajo), listo = std::move(listo)]() mutable {
            T resultado = trabajo();
            std::lock_guard<std::mutex> g(enlace->candado);
            if (TrabajoEnSegundoPlano* destino = enlace->destino)
                QMetaObject::invokeMethod(
                    destino,
                    [destino, listo = std::move(listo), resultado = std::move(resultado)]() mutable {
                        destino->ocupado_ = false;
                        listo(std::move(resultado));
                    },
                    Qt::QueuedConnection);
        }).detach();
        return true;
    }

private:
    struct Enlace {
        std::mutex candado;
        TrabajoEnSegundoPlano* destino = nullptr;
    };
    std::shared_ptr<Enlace> enlace_;
    bool ocupado_ = false;
};
