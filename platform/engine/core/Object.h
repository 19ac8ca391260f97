#pragma once
// Engine objects and weak references to them.
//
// Lifetime: objects (game objects and components) are owned by the scene tree. A Ref<T> never keeps
// its target alive: it turns null once the target has been deleted at the end of the frame in which
// it was destroyed, the way references to destroyed engine objects compare equal to null in game
// engines. Within that frame the target is still reachable (and reports IsDestroyed()).

#include <memory>
#include <string>

namespace Vantor::Engine {

class Object {
  public:
    Object() : m_token(std::make_shared<char>(0)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool IsDestroyed() const { return m_destroyRequested; }
    std::weak_ptr<void> AliveToken() const { return m_token; }

  protected:
    friend class Runtime;
    bool m_destroyRequested = false;

  private:
    std::shared_ptr<void> m_token;
};

// Untyped weak reference; scene-set reference fields are Refs.
class RefBase {
  public:
    RefBase() = default;
    explicit RefBase(Object* target) { Reset(target); }

    Object* GetObject() const { return m_token.expired() ? nullptr : m_target; }
    void Reset(Object* target = nullptr) {
        m_target = target;
        m_token = target ? target->AliveToken() : std::weak_ptr<void>{};
    }
    explicit operator bool() const { return GetObject() != nullptr; }

  private:
    Object* m_target = nullptr;
    std::weak_ptr<void> m_token;
};

template <class T>
class Ref : public RefBase {
  public:
    Ref() = default;
    Ref(T* target) : RefBase(target) {}  // NOLINT(google-explicit-constructor): pointer-like

    T* Get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    Ref& operator=(T* target) {
        Reset(target);
        return *this;
    }
};

}  // namespace Vantor::Engine
