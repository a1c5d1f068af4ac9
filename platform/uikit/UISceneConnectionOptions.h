#pragma once
// What a scene is connected with: the platform passes URLs, user activities and the like here.
// A desktop launch brings none of these, so the options carry nothing yet; they are passed so
// that delegates keep the platform's shape.

class UISceneConnectionOptions {
public:
    UISceneConnectionOptions() = default;
};
