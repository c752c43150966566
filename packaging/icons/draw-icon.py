import math,subprocess,sys
out=sys.argv[1]
pts=[]
base=300
def seg(x1,x2):
    for i in range(0,11): pts.append((x1+(x2-x1)*i/10,base))
seg(140,175)
for i in range(41):
    t=i/40; pts.append((175+70*t, base-110*math.sin(math.pi*t)))
seg(245,285)
for i in range(41):
    t=i/40; pts.append((285+60*t, base-70*math.sin(math.pi*t)))
seg(345,372)
dedup=[]
for p in pts:
    if not dedup or math.hypot(p[0]-dedup[-1][0],p[1]-dedup[-1][1])>0.5: dedup.append(p)
pts=dedup
# the pulses as a filled ribbon (IM6 strokes the ends of open paths badly)
w=10
top=[];bot=[]
for i,(x,y) in enumerate(pts):
    j=min(i+1,len(pts)-1); k=max(i-1,0)
    dx=pts[j][0]-pts[k][0]; dy=pts[j][1]-pts[k][1]; n=math.hypot(dx,dy) or 1
    nx,ny=-dy/n,dx/n
    top.append((x+nx*w,y+ny*w)); bot.append((x-nx*w,y-ny*w))
ribbon=" ".join(f"{x:.1f},{y:.1f}" for x,y in top+bot[::-1])
cx=cy=256; r=160
def P(deg,rad): return (cx+rad*math.cos(math.radians(deg)), cy+rad*math.sin(math.radians(deg)))
# ring from -5 deg clockwise to 262 deg, as a filled band
outer=[P(d,r+15) for d in range(-5,263)]; inner=[P(d,r-15) for d in range(262,-6,-1)]
band=" ".join(f"{x:.1f},{y:.1f}" for x,y in outer+inner)
a=-98
ex,ey=P(a,r); rad=math.radians(a)
tx,ty=-math.sin(rad),math.cos(rad); nx,ny=math.cos(rad),math.sin(rad)
tip=(ex+tx*64,ey+ty*64); l=(ex+nx*42,ey+ny*42); rr=(ex-nx*42,ey-ny*42)
arrow=f"{tip[0]:.0f},{tip[1]:.0f} {l[0]:.0f},{l[1]:.0f} {rr[0]:.0f},{rr[1]:.0f}"
cmd=["convert","-size","512x512","xc:none",
 "(", "-size","512x512","gradient:#1f6f78-#0d2a3a", ")",
 "(", "-size","512x512","xc:none","-fill","white","-draw","roundrectangle 24,24 487,487 96,96", ")",
 "-delete","0","-compose","DstIn","-composite","-compose","Over",
 "-stroke","none","-fill","#e8f4f2","-draw",f"polygon {band}","-draw",f"polygon {arrow}",
 "-fill","#ffb347","-draw",f"fill-rule nonzero polygon {ribbon}",
 "-fill","#ffb347","-draw",f"circle {pts[0][0]},{pts[0][1]} {pts[0][0]+w},{pts[0][1]}","-draw",f"circle {pts[-1][0]},{pts[-1][1]} {pts[-1][0]+w},{pts[-1][1]}",
 out]
subprocess.check_call(cmd)
