# N areas (boxes and capsules by turns) moving a fixed step per frame between two
# waypoints, a rider area moving along +z counting area enters, and 20 rigid bodies thrown
# in turn under gravity (0, -18, 0); 3,000 frames at a fixed 60 per second. Prints the mean
# microseconds per frame. The layout formulas match bench/road/PeerWorkloadBench.cpp.
# Run by bench/peer/compare.sh (--path bench/peer --fixed-fps 60 -- N=500).
extends Spatial

const ROAD_LENGTH = 480.0
const AGENT_STEP = 0.05
const RIDER_STEP = 10.0 / 60.0
const BODIES = 20
const THROW_EVERY = 15
const FRAMES = 3000

var n = 500
var agents = []
var from_points = []
var to_points = []
var toward_to = []
var rider
var bodies = []
var enters = 0
var throws = 0
var frame = 0
var started_usec = 0

func _ready():
	for arg in OS.get_cmdline_args():
		if arg.begins_with("N="):
			n = int(arg.substr(2, arg.length() - 2))
	for i in range(n):
		var x = float((i * 37) % 21 - 10)
		var z = fmod(i * 7.13, ROAD_LENGTH)
		var area = Area.new()
		area.monitoring = false
		var shape = CollisionShape.new()
		if i % 2 == 0:
			var box = BoxShape.new()
			box.extents = Vector3(0.5, 1.0, 0.5)
			shape.shape = box
		else:
			var capsule = CapsuleShape.new()
			capsule.radius = 0.4
			capsule.height = 1.0  # the middle part: 1.8 end to end
			shape.shape = capsule
			shape.rotation_degrees = Vector3(90, 0, 0)  # upright
		area.add_child(shape)
		area.translation = Vector3(x, 1, z)
		add_child(area)
		agents.append(area)
		from_points.append(Vector3(x, 1, z))
		to_points.append(Vector3(x, 1, z + 6))
		toward_to.append(true)
	rider = Area.new()
	var rider_shape = CollisionShape.new()
	var rider_box = BoxShape.new()
	rider_box.extents = Vector3(0.3, 0.8, 0.8)
	rider_shape.shape = rider_box
	rider.add_child(rider_shape)
	rider.translation = Vector3(0, 1, 0)
	add_child(rider)
	rider.connect("area_entered", self, "_on_rider_area_entered")
	for i in range(BODIES):
		var body = RigidBody.new()
		var body_shape = CollisionShape.new()
		var body_box = BoxShape.new()
		body_box.extents = Vector3(0.2, 0.2, 0.2)
		body_shape.shape = body_box
		body.add_child(body_shape)
		body.translation = Vector3(30.0 + 2 * i, 1, 0)
		add_child(body)
		bodies.append(body)

func _on_rider_area_entered(_area):
	enters += 1

func _physics_process(_delta):
	if frame == 0:
		started_usec = OS.get_ticks_usec()
	frame += 1
	for i in range(agents.size()):
		var area = agents[i]
		var target = to_points[i] if toward_to[i] else from_points[i]
		var p = area.translation.move_toward(target, AGENT_STEP)
		area.translation = p
		if p == target:
			toward_to[i] = not toward_to[i]
	var r = rider.translation
	r.z += RIDER_STEP
	if r.z > ROAD_LENGTH:
		r.z -= ROAD_LENGTH
	rider.translation = r
	if frame % THROW_EVERY == 0:
		var body = bodies[throws % BODIES]
		var side = 1.0 if throws % 2 == 0 else -1.0
		throws += 1
		var rid = body.get_rid()
		PhysicsServer.body_set_state(rid, PhysicsServer.BODY_STATE_TRANSFORM, Transform(Basis(), r + Vector3(0, 1.5, 0)))
		PhysicsServer.body_set_state(rid, PhysicsServer.BODY_STATE_LINEAR_VELOCITY, Vector3(side * 6, 9, 10))
		PhysicsServer.body_set_state(rid, PhysicsServer.BODY_STATE_ANGULAR_VELOCITY, Vector3())
	if frame == FRAMES:
		var elapsed = OS.get_ticks_usec() - started_usec
		print("peer N=%d frames=%d mean_us=%.1f enters=%d throws=%d" % [n, FRAMES, float(elapsed) / (FRAMES - 1), enters, throws])
		get_tree().quit()
