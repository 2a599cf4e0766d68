// The force model of a car: per wheel a spring and a damper along its
// sensor line, a sideways grip, the drive at the front wheels, and a drag
// along the car; set as one force and torque in every physics step.
#include "race/Car.h"

void CControllerCB::RigidBodyControllerCallback(neRigidBodyController* controller, float) {
    if (!controller) return;
    neRigidBody* body = controller->GetRigidBody();
    if (!body) return;
    if (CCar* car = static_cast<CCar*>(body->GetUserData())) car->ApplyForces(controller);
}

void CCar::ApplyForces(neRigidBodyController* controller) {
    neRigidBody* b = body;
    if (!b) return;
    const neT3 t = b->GetTransform();
    const neM3& r = t.rot;
    const neV3 f = r[0];
    const neV3 p = b->GetPos();
    neV3 force(0.0f, 0.0f, 0.0f), torque(0.0f, 0.0f, 0.0f);
    b->BeginIterateSensor();
    for (int i = 0; i < 4; ++i) {
        neSensor* s = b->GetNextSensor();
        if (!s) break;
        const float k = i < 2 ? frontSpring : rearSpring;
        float d = s->GetDetectDepth();
        suspension[i] = 1.0f - d > 0.4f ? 0.4f : 1.0f - d;
        if (d == 0.0f) continue;
        if (d > 0.7f) d = 0.7f;
        const neV3 n = s->GetDetectNormal();
        const neV3 u = r * s->GetLineUnitVector();
        const neV3 w = t * s->GetLinePos();
        const neV3 rw = w - p;

        const neV3 spring = u * (k * d * u.Dot(n));
        force += spring;
        torque += rw.Cross(spring);

        const neV3 v = b->GetVelocityAtPoint(rw);
        const neV3 damper = u * -(v.Dot(u) * 1.0f);
        force += damper;
        torque += rw.Cross(damper);

        const neV3 rc = s->GetDetectContactPoint() - p;
        neV3 vc = b->GetVelocityAtPoint(rc);
        vc -= n * vc.Dot(n);
        // The wheel's rolling direction is taken in the ground's plane, so
        // that what is left of vc is the sideways slide alone (removing a
        // tilted axis would leave a part across the ground, which the
        // normalisation below would blow up to the full grip).
        neV3 axis = i < 2 ? frontWheelAxis : f;
        axis -= n * axis.Dot(n);
        axis.Normalize();
        vc -= axis * vc.Dot(axis);
        neV3 grip = vc;
        grip.Normalize();
        grip = grip * -3.9f * 1.2f;
        grip[1] = 0.0f;
        force += grip;
        torque += rc.Cross(grip);

        if (i < 2) {
            const neV3 drive = f * speed;
            force += drive;
            torque += rc.Cross(drive);
        }
        wheelTorque[i] = torque.Length();
    }
    const neV3 vb = b->GetVelocity();
    force += f * (vb.Dot(f) * -0.6f);
    if (started) {
        controller->SetControllerForce(force);
        controller->SetControllerTorque(torque);
    }
}
