/*
 * Gives tests a probe component and one process-wide list to read its calls from. Each lifecycle
 * method goes through Note, which appends label and call name, so a test can compare whole
 * sequences across several objects in the order they happened. The described fields let scene and
 * copy tests check values and references.
 */
#pragma once
// A component that records its lifecycle calls into a shared journal.

#include <string>
#include <vector>

#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine::Testing {

// The static inside an inline function gives every including file the same list. It is returned by
// reference so that tests can clear it.
inline std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

class Recorder : public Component {
  public:
    std::string label = "?";
    int count = 0;
    Ref<GameObject> target;
    Ref<Recorder> peer;
    std::vector<Ref<GameObject>> items;

    // The names given here are the ones scene data uses to set the fields.
    static void Describe(FieldSet<Recorder>& f) {
        f.Field("label", &Recorder::label)
            .Field("count", &Recorder::count)
            .Field("target", &Recorder::target)
            .Field("peer", &Recorder::peer)
            .Field("items", &Recorder::items);
    }

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnMessage(std::string_view method, std::string_view argument) override {
        Note(std::string(method) + "(" + std::string(argument) + ")");
    }

  private:
    // The label is read at the time of the call, so entries made before a test sets it keep the
    // default.
    void Note(const std::string& what) { Journal().push_back(label + ":" + what); }
};

}  // namespace Vantor::Engine::Testing
